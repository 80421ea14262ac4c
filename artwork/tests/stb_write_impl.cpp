// The PNG and JPEG writer the tests and benchmarks make their fixtures with; independent of the
// encoder under test.
#define STBI_WRITE_NO_STDIO
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
