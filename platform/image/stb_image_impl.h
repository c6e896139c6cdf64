// The PNG, JPG and TGA decoders of stb_image, compiled privately into this module.
#pragma once

namespace vemtrax {

// Size and channel count of a file image without decoding it; 0 when it is not one.
int StbImageInfo(const unsigned char* data, int size, int* width, int* height, int* channels);
// Decodes to 8-bit RGBA (4 bytes per pixel); null on failure. `channels` gets the file's count.
unsigned char* StbImageLoad(const unsigned char* data, int size, int* width, int* height,
                            int* channels);
void StbImageFree(void* pixels);

}  // namespace vemtrax
