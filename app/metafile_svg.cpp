/*
 * Converts EMF and WMF bytes to SVG text, through libemf2svg for the one and libwmf for the other.
 * Each converter checks the header itself, gives the library a copy of the bytes, and copies the
 * text out before the library's memory is released. A failure comes back as a message, with the
 * SVG left empty.
 */
#include "app/metafile_svg.h"

#include <cstdlib>
#include <cstring>

extern "C" {
#include <emf2svg.h>
#include <libwmf/api.h>
#include <libwmf/svg.h>
}

namespace {

// Built byte by byte, so neither the host's byte order nor alignment matters; callers check the
// length first. 01 02 00 00 gives 0x0201.
quint32 le32(const unsigned char* p)
{
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

quint16 le16(const unsigned char* p)
{
    return quint16(p[0] | p[1] << 8);
}

} // namespace

// The size test has to come first, as the header checks read up to byte 51. The lengths stored at
// offsets 4 and 48 must not exceed the buffer.
MetafileSvg emf_to_svg(const unsigned char* data, size_t size)
{
    MetafileSvg out;
    // The converter trusts its input: only a file that starts as an EMF reaches it.
    if (size < 88 || le32(data) != 1 || std::memcmp(data + 40, " EMF", 4) != 0 || le32(data + 4) > size
        || le32(data + 48) > size) {
        out.error = QStringLiteral("Not an enhanced metafile");
        return out;
    }
    generatorOptions options {};
    options.nameSpace = nullptr;
    options.verbose = false;
    options.emfplus = true;
    options.svgDelimiter = true;
    char* svg = nullptr;
    size_t length = 0;
    std::string copy(reinterpret_cast<const char*>(data), size);   // the API takes a mutable buffer
    const int ok = emf2svg(copy.data(), copy.size(), &svg, &length, &options);
    if (ok && svg && length > 0)
        out.svg = QByteArray(svg, qsizetype(length));
    else
        out.error = QStringLiteral("Damaged enhanced metafile");
    std::free(svg);
    return out;
}

MetafileSvg wmf_to_svg(const unsigned char* data, size_t size)
{
    MetafileSvg out;
    // The mark means 22 bytes ahead of the standard header: a marked file of 30 bytes leaves 8,
    // under the 18 needed, and is refused.
    const bool placeable = size >= 22 && le32(data) == 0x9AC6CDD7u;
    const unsigned char* header = placeable ? data + 22 : data;
    const size_t left = placeable ? size - 22 : size;
    if (left < 18 || (le16(header) != 1 && le16(header) != 2) || le16(header + 2) != 9) {
        out.error = QStringLiteral("Not a Windows metafile");
        return out;
    }

    wmfAPI_Options options {};
    options.function = wmf_svg_function;
    const unsigned long flags = WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
    wmfAPI* api = nullptr;
    if (wmf_api_create(&api, flags, &options) != wmf_E_None) {
        if (api)
            wmf_api_destroy(api);
        out.error = QStringLiteral("The metafile library could not start");
        return out;
    }
    wmf_svg_t* device = WMF_SVG_GetData(api);
    device->out = wmf_stream_create(api, nullptr);
    std::string copy(reinterpret_cast<const char*>(data), size);
    wmfD_Rect bbox {};
    bool ok = device->out && wmf_mem_open(api, reinterpret_cast<unsigned char*>(copy.data()), long(copy.size())) == wmf_E_None;
    if (ok)
        ok = wmf_scan(api, 0, &bbox) == wmf_E_None;
    if (ok) {
        // The device gets the picture's box and size before wmf_play draws; a zero side counts as
        // damage.
        unsigned int width = 0;
        unsigned int height = 0;
        ok = wmf_display_size(api, &width, &height, 72, 72) == wmf_E_None && width > 0 && height > 0;
        device->bbox = bbox;
        device->width = width;
        device->height = height;
    }
    if (ok)
        ok = wmf_play(api, 0, &bbox) == wmf_E_None;
    if (device->out) {
        char* buffer = nullptr;
        unsigned long length = 0;
        // Runs after a failure too, to close the stream; the text is copied out before the api
        // goes.
        wmf_stream_destroy(api, device->out, &buffer, &length);
        if (ok && buffer && length > 0)
            out.svg = QByteArray(buffer, qsizetype(length));
    }
    wmf_mem_close(api);
    wmf_api_destroy(api);
    if (out.svg.isEmpty())
        out.error = QStringLiteral("Damaged Windows metafile");
    return out;
}
