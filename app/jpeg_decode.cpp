/*
 * Decodes a JPEG from memory into a 32-bit QImage, shrinking it during decoding where the box
 * allows. libjpeg reports errors through callbacks, which jump back into decode() for the cleanup.
 */
#include "app/jpeg_decode.h"

#include <cmath>
#include <csetjmp>
#include <cstdio>

#include <jerror.h>
#include <jpeglib.h>

namespace {

// pub must stay first: libjpeg knows only its address, and error_exit() casts that back to the
// whole struct.
struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

// libjpeg requires that this does not return.
[[noreturn]] void error_exit(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    std::longjmp(err->jump, 1);
}

void emit_message(j_common_ptr cinfo, int level)
{
    // A premature end is only a warning to libjpeg, but the picture is then
    // partly grey: treat it as damage. Other warnings are common in files
    // that display well and are let through.
    if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF)
        error_exit(cinfo);
}

// The default would print to standard error.
void output_message(j_common_ptr) {}

// For 4000x3000 in a 1000x800 box, fit is 0.25 and the target 1000x750. Denominators 2 and 4 still
// cover it, 8 gives 500x375 and does not, so 4 is returned.
int scale_denominator(int w, int h, QSize box)
{
    if (w <= 0 || h <= 0 || box.isEmpty())
        return 1;
    const double fit = std::min(double(box.width()) / w, double(box.height()) / h);
    int best = 1;
    for (int d : {2, 4, 8}) {
        const int sw = (w + d - 1) / d;
        const int sh = (h + d - 1) / d;
        if (sw >= std::floor(w * fit) && sh >= std::floor(h * fit))
            best = d;
    }
    return best;
}

// Plain data only between setjmp and longjmp: the QImage lives in the caller.
int decode(jpeg_decompress_struct* cinfo, ErrorManager* jerr, const unsigned char* data, size_t size, QSize box,
           QImage* out)
{
    // Errors land here from any call below. A code of 0 becomes -1, since 0 means success.
    if (setjmp(jerr->jump)) {
        const int code = jerr->pub.msg_code;
        jpeg_destroy_decompress(cinfo);
        return code ? code : -1;
    }
    jpeg_create_decompress(cinfo);
    jpeg_mem_src(cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(cinfo, TRUE);
    cinfo->scale_num = 1;
    cinfo->scale_denom = static_cast<unsigned>(scale_denominator(int(cinfo->image_width), int(cinfo->image_height), box));
    // These bytes match Format_RGB32 on little-endian machines, so rows are decoded straight into
    // the image.
    cinfo->out_color_space = JCS_EXT_BGRX;
    cinfo->dct_method = JDCT_ISLOW;
    jpeg_calc_output_dimensions(cinfo);
    *out = QImage(int(cinfo->output_width), int(cinfo->output_height), QImage::Format_RGB32);
    // Takes the same jump as libjpeg's own errors.
    if (out->isNull())
        ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
    jpeg_start_decompress(cinfo);
    while (cinfo->output_scanline < cinfo->output_height) {
        JSAMPROW row = out->scanLine(int(cinfo->output_scanline));
        jpeg_read_scanlines(cinfo, &row, 1);
    }
    jpeg_finish_decompress(cinfo);
    jpeg_destroy_decompress(cinfo);
    return 0;
}

} // namespace

JpegResult decode_jpeg(const unsigned char* data, size_t size, QSize box)
{
    jpeg_decompress_struct cinfo {};
    ErrorManager jerr {};
    cinfo.err = jpeg_std_error(&jerr.pub);
    jerr.pub.error_exit = error_exit;
    jerr.pub.emit_message = emit_message;
    jerr.pub.output_message = output_message;
    JpegResult r;
    r.error = decode(&cinfo, &jerr, data, size, box, &r.image);
    // Drops a partly decoded picture.
    if (r.error)
        r.image = QImage();
    return r;
}
