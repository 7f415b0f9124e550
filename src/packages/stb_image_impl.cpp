// The stb_image implementation (Debian's libstb-dev), compiled once into the package library.
// Only the four formats the program accepts, from memory only, and no picture larger than a
// preview could sensibly be, so that a crafted header cannot ask for gigabytes.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_ONLY_BMP
#define STBI_ONLY_GIF
#define STBI_ONLY_JPEG
#define STBI_ONLY_PNG
#define STBI_MAX_DIMENSIONS 16384
#include <stb/stb_image.h>
