#include "check/jpeg_decode.h"

#include <cmath>
#include <csetjmp>
#include <cstdio>

#include <jerror.h>
#include <jpeglib.h>

namespace {

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    // The check wants every warning of corrupt data; the preview only the
    // one of a file cut short.
    bool corruptDataIsError = false;
    char corruptData[JMSG_LENGTH_MAX] = {};
};

[[noreturn]] void error_exit(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    std::longjmp(err->jump, 1);
}

// The warnings that say the compressed data are damaged, as against those of
// odd but whole files (a JFIF version, an Adobe transform, an ICC profile).
bool warnsOfCorruptData(int code)
{
    switch (code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_MUST_RESYNC:
    case JWRN_EXTRANEOUS_DATA:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_NOT_SEQUENTIAL:
    case JWRN_BOGUS_PROGRESSION:
        return true;
    default:
        return false;
    }
}

void emit_message(j_common_ptr cinfo, int level)
{
    if (level >= 0)
        return;
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    // A premature end is only a warning to libjpeg, but the picture is then
    // partly grey: treat it as damage. Other warnings are common in files
    // that display well and are let through by the preview.
    if (cinfo->err->msg_code == JWRN_JPEG_EOF && !err->corruptDataIsError)
        error_exit(cinfo);
    if (err->corruptDataIsError && warnsOfCorruptData(cinfo->err->msg_code) && !err->corruptData[0])
        cinfo->err->format_message(cinfo, err->corruptData);
}

void output_message(j_common_ptr) {}

void install(jpeg_decompress_struct* cinfo, ErrorManager* jerr)
{
    cinfo->err = jpeg_std_error(&jerr->pub);
    jerr->pub.error_exit = error_exit;
    jerr->pub.emit_message = emit_message;
    jerr->pub.output_message = output_message;
}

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
    cinfo->out_color_space = JCS_EXT_BGRX;
    cinfo->dct_method = JDCT_ISLOW;
    jpeg_calc_output_dimensions(cinfo);
    *out = QImage(int(cinfo->output_width), int(cinfo->output_height), QImage::Format_RGB32);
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

// As above, for the check: the rows go to `rows`, grown as a picture needs.
// Returns true when decoded; libjpeg's message is then in jerr for a failure.
bool decodeAll(jpeg_decompress_struct* cinfo, ErrorManager* jerr, const unsigned char* data, size_t size,
               std::vector<unsigned char>* rows, char* message)
{
    if (setjmp(jerr->jump)) {
        cinfo->err->format_message(reinterpret_cast<j_common_ptr>(cinfo), message);
        jpeg_destroy_decompress(cinfo);
        return false;
    }
    jpeg_create_decompress(cinfo);
    jpeg_mem_src(cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(cinfo, TRUE);
    jpeg_start_decompress(cinfo);
    const size_t stride = size_t(cinfo->output_width) * size_t(cinfo->output_components);
    const int batch = std::max(1, cinfo->rec_outbuf_height);
    if (rows->size() < stride * size_t(batch))
        rows->resize(stride * size_t(batch));
    JSAMPROW pointers[16];
    for (int i = 0; i < batch && i < 16; ++i)
        pointers[i] = rows->data() + size_t(i) * stride;
    while (cinfo->output_scanline < cinfo->output_height)
        jpeg_read_scanlines(cinfo, pointers, JDIMENSION(std::min(batch, 16)));
    jpeg_finish_decompress(cinfo);
    jpeg_destroy_decompress(cinfo);
    return true;
}

} // namespace

JpegResult decode_jpeg(const unsigned char* data, size_t size, QSize box)
{
    jpeg_decompress_struct cinfo {};
    ErrorManager jerr {};
    install(&cinfo, &jerr);
    JpegResult r;
    r.error = decode(&cinfo, &jerr, data, size, box, &r.image);
    if (r.error)
        r.image = QImage();
    return r;
}

std::optional<QString> JpegCheck::decode(const unsigned char* data, size_t size)
{
    jpeg_decompress_struct cinfo {};
    ErrorManager jerr {};
    install(&cinfo, &jerr);
    jerr.corruptDataIsError = true;
    char message[JMSG_LENGTH_MAX] = {};
    if (!decodeAll(&cinfo, &jerr, data, size, &m_rows, message))
        return QString::fromLocal8Bit(message);
    if (jerr.corruptData[0])
        return QString::fromLocal8Bit(jerr.corruptData);
    return std::nullopt;
}
