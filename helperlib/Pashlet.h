/* Pashlet: the helper library's seven functions, for hosts that load it.
 *
 * C linkage and the platform's standard calling convention. Strings are
 * zero-terminated UTF-16 (16-bit char16_t units). BOOL results are int (32
 * bits, 0 or 1); DWORD and ULONG sizes are uint32_t. */
#ifndef PASHLET_H
#define PASHLET_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#else
#include <uchar.h>
#endif

#if defined(__GNUC__)
#define PASHLET_API __attribute__((visibility("default")))
#else
#define PASHLET_API
#endif

/* Starts the program `application` with `commandLine` (may be null) as its one
 * argument, unchanged and without a shell. Nonzero when it started. */
PASHLET_API int CallApp(const char16_t* application, char16_t* commandLine);

/* Releases the data connection that ConnectGPRS left held. */
PASHLET_API void CloseGPRS(void);

/* Brings up a data connection (0 Internet, 1 WAP) behind a full-screen wait
 * dialog; 1 when connected (the connection is then held), else 0. */
PASHLET_API int ConnectGPRS(int destination);

/* Copies the cellular line's general information (the modem ModemManager
 * serves on the D-Bus system bus) into `buffer` (at most `size` bytes;
 * nothing for a null buffer). Returns 6 when copied, 5 when the line has no
 * serial number (nothing copied), -1 when there is no cellular line (no bus,
 * no ModemManager, no answer in time or no modem), -2 when the modem's
 * properties could not be read, -6 when out of memory. -3, -4 and -5 are
 * never returned on this system. */
PASHLET_API int GetLineInfo(void* buffer, uint32_t size);

/* Reads the body of an http or https URL into `buffer`, at most `size` bytes.
 * The number of bytes read; 0 on any failure. */
PASHLET_API uint32_t GetUrlBuffer(const char16_t* url, void* buffer, uint32_t size);

/* 1 when `pattern` is a prefix of the pinyin initials of `text` (its first 10
 * initials), else 0. */
PASHLET_API int IsInclude(const char16_t* text, const char16_t* pattern);

/* Presses the key (virtual-key code in the low byte) for 100 ms in the
 * focused control of the window in front. */
PASHLET_API void SendKey(int key);

#ifdef __cplusplus
}
#endif

#endif /* PASHLET_H */
