// PNG reading and writing through libpng's simplified interface.
#include "platform/host/png_writer.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace platform::host {

// Converts pictures to and from RGB files with libpng and checks a picture against a reference
// file. CompareWithReference reads the reference through ReadPng and, on any mismatch, saves the
// actual picture through WritePng beside it. Failures come back as text, not as exceptions of this
// code's own. Pixels are 0x00RRGGBB in memory and three bytes, red first, on disk.
bool WritePng(const std::string& path, const Picture& picture, std::string* error) {
    if (picture.width <= 0 || picture.height <= 0) {
        if (error != nullptr) *error = "cannot write " + path + ": the picture is empty";
        return false;
    }
    std::vector<uint8_t> bytes;
    bytes.reserve(picture.rgb.size() * 3);
    for (uint32_t p : picture.rgb) {
        bytes.push_back(static_cast<uint8_t>(p >> 16));
        bytes.push_back(static_cast<uint8_t>(p >> 8));
        bytes.push_back(static_cast<uint8_t>(p));
    }
    png_image image;
    // libpng requires the structure to be zeroed, with the version set, before its first use.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(picture.width);
    image.height = static_cast<png_uint_32>(picture.height);
    image.format = PNG_FORMAT_RGB;
    if (png_image_write_to_file(&image, path.c_str(), 0, bytes.data(), 0, nullptr) == 0) {
        if (error != nullptr) *error = "cannot write " + path + ": " + image.message;
        png_image_free(&image);
        return false;
    }
    return true;
}

std::optional<Picture> ReadPng(const std::string& path, std::string* error) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        if (error != nullptr) *error = "cannot read " + path + ": " + image.message;
        png_image_free(&image);
        return std::nullopt;
    }
    // Must be set between the two read calls and before PNG_IMAGE_SIZE, which depends on it: a 2x2
    // picture in RGB needs 12 bytes. libpng converts other formats to this one.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> bytes(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr) == 0) {
        if (error != nullptr) *error = "cannot read " + path + ": " + image.message;
        png_image_free(&image);
        return std::nullopt;
    }
    Picture picture;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.rgb.resize(static_cast<size_t>(image.width) * image.height);
    for (size_t i = 0; i < picture.rgb.size(); ++i) {
        picture.rgb[i] =
            static_cast<uint32_t>(bytes[3 * i] << 16 | bytes[3 * i + 1] << 8 | bytes[3 * i + 2]);
    }
    return picture;
}

// An empty result means the pictures match. An unreadable reference counts as a difference, so the
// actual picture is still written.
std::string CompareWithReference(const Picture& picture, const std::string& referencePath) {
    std::string actualPath = referencePath;
    // The match is case-sensitive: "a.png" gives "a-ACTUAL.png", but "a.PNG" gives
    // "a.PNG-ACTUAL.png".
    if (actualPath.size() >= 4 && actualPath.compare(actualPath.size() - 4, 4, ".png") == 0) {
        actualPath.resize(actualPath.size() - 4);
    }
    actualPath += "-ACTUAL.png";

    std::string difference;
    std::string readError;
    std::optional<Picture> reference = ReadPng(referencePath, &readError);
    if (!reference) {
        difference = readError;
    } else if (reference->width != picture.width || reference->height != picture.height) {
        difference = "size " + std::to_string(picture.width) + "x" +
                     std::to_string(picture.height) + ", reference " +
                     std::to_string(reference->width) + "x" + std::to_string(reference->height);
    } else if (reference->rgb != picture.rgb) {
        size_t count = 0;
        size_t first = 0;
        // Walking backwards lets the last assignment to first be the lowest differing index. At
        // width 320, index 645 is reported as (5, 2).
        for (size_t i = picture.rgb.size(); i-- > 0;) {
            if (picture.rgb[i] != reference->rgb[i]) {
                ++count;
                first = i;
            }
        }
        char where[96];
        std::snprintf(where, sizeof where, "first at (%zu, %zu): %06X, reference %06X",
                      first % static_cast<size_t>(picture.width),
                      first / static_cast<size_t>(picture.width), picture.rgb[first],
                      reference->rgb[first]);
        difference = std::to_string(count) + " pixels differ, " + where;
    }
    if (difference.empty()) {
        // Clears a picture left by an earlier mismatch; the result is ignored because usually
        // there is none.
        std::remove(actualPath.c_str());
        return {};
    }
    std::string writeError;
    if (WritePng(actualPath, picture, &writeError)) {
        difference += "; actual picture written to " + actualPath;
    } else {
        difference += "; " + writeError;
    }
    return difference;
}

}  // namespace platform::host
