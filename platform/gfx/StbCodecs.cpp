// The PNG writer we take from stb, without stdio so that every file goes
// through our own file functions. JPEG is decoded by libjpeg (Image.cpp).
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>
