/*
 * Decodes a PNG file into 8-bit RGBA rows through libpng's simplified API, and puts libpng's
 * message in error on failure.
 */
#include "platform/png_reader.h"

#include <png.h>

#include <cstring>

bool readPngRgba(const std::string& path, std::vector<uint8_t>& pixels, int& width, int& height, std::string& error) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        error = "cannot read " + path + ": " + image.message;
        return false;
    }
    image.format = PNG_FORMAT_RGBA;
    // PNG_IMAGE_SIZE reads the RGBA format just set, so the buffer is width x height x 4 bytes.
    // The row stride of 0 in the next call packs the rows with no padding.
    pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        error = "cannot decode " + path + ": " + image.message;
        png_image_free(&image);
        return false;
    }
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    return true;
}
