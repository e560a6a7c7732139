#pragma once
// Protection of small secrets (saved passwords) for the current user.
//
// A blob made by ProtectData can only be opened by UnprotectData of the same
// user on the same machine: it is sealed with authenticated encryption under a
// random per-user key that is created on first use and kept outside the
// program folder, mode 0600 in a folder of mode 0700:
//   $DEVICE_KEY_DIR, else $XDG_CONFIG_HOME/vq-device, else ~/.config/vq-device.
// Every program of the user shares the key, so one program reads what another
// saved. A blob that was altered, cut, or made under another key is refused
// as a whole: it never opens to wrong text.
//
// Blob layout: "VQD1", 24-byte nonce, cipher text with its 16-byte tag.
#include <string>
#include <string_view>

namespace platform {

// Seals `plain` into `blob`. False (blob untouched) when the key cannot be
// had or the text is larger than 64 KiB.
bool ProtectData(std::string_view plain, std::string& blob);

// Opens a blob of ProtectData. False (plain untouched) for a damaged, foreign
// or truncated blob, or when there is no key.
bool UnprotectData(std::string_view blob, std::string& plain);

}  // namespace platform
