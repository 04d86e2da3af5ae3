#pragma once
// The structure of a picture, walked as its bytes arrive: fed the body in
// chunks as they are written, it follows the format's own framing (JPEG's
// markers and scans, PNG's chunks, GIF's blocks, the size fields of RIFF and
// BMP, the headers of TIFF, ICO and the ISO media files) to where the picture
// ends. A picture is whole once its framing has reached its end; bytes after
// it (a phone's block, an appended video, padding) are no damage. Text is told
// by its content, and the text picture formats (SVG, XPM, XBM, ASCII PNM)
// from the texts a server sends by mistake. Pure: no file is read again.

#include <QByteArray>
#include <QtGlobal>

#include <cstddef>

enum class PictureFormat { None, Jpeg, Png, Gif, WebP, Bmp, Tiff, Ico, IsoMedia, Emf, Wmf, Svg, Xpm, Xbm, Pnm };

struct PictureStructureResult {
    enum class Kind {
        Empty,        // no byte at all
        NotPicture,   // no known picture and no text: some other file
        Text,         // a text (JSON, HTML, XML, plain) in place of a picture
        Incomplete,   // a known picture whose framing ends before its end
        Broken,       // a known picture whose framing makes no sense
        Whole,        // a known picture, its framing complete at `end`
    };
    Kind kind = Kind::Empty;
    PictureFormat format = PictureFormat::None;
    qint64 end = 0;    // Whole: the offset just past the picture; bytes after it are trailing
    qint64 size = 0;   // all bytes fed
    bool html = false; // Text: it reads as a web page
};

class PictureStructure {
public:
    void reset();
    // The next bytes of the body.
    void feed(const char* data, std::size_t len);
    // All of it has come.
    PictureStructureResult finish() const;
    // Whether the picture's end has been reached by now (more bytes are trailing).
    bool reachedEnd() const { return m_state == State::Done; }

private:
    enum class State { Detect, Walk, Done, Broken, Settled };   // Settled: no picture, nothing to walk
    // What the walker does next with the bytes.
    enum class Step : unsigned char {
        // JPEG
        JpegMarker, JpegMarkerCode, JpegLength, JpegScanLength, JpegScan, JpegScanFF,
        // PNG
        PngChunk, PngEnd,
        // GIF
        GifScreen, GifBlock, GifLabel, GifImage, GifCodeSize, GifSubBlock,
        // RIFF, BMP, EMF, WMF, ICO, TIFF: skip to a declared end
        SizedHeader, SizedEnd, IcoHead, IcoEntry, TiffHead, TiffCount, TiffEnd,
        // ISO media boxes
        BoxHead, BoxLarge,
        // a text picture, judged by its end
        TextPicture,
    };

    void detect(bool complete);
    void start(PictureFormat f);
    void walk(const unsigned char* p, std::size_t n);
    // The collected field is complete: what it says.
    void onField();
    void need(Step s, int bytes);
    void skipThen(qint64 bytes, Step s, int collect);
    void done(qint64 end);
    void broken() { m_state = State::Broken; }
    // One walker per format, for the field onField() hands it.
    void jpegField();
    void pngChunk();
    void gifField();
    void gifBlock();
    void sizedField();
    void icoField();
    void tiffField();
    void boxField();

    State m_state = State::Detect;
    PictureFormat m_format = PictureFormat::None;
    bool m_text = false;
    bool m_html = false;
    QByteArray m_head;          // the first bytes, until the format is known
    qint64 m_size = 0;          // bytes fed
    qint64 m_pos = 0;           // bytes walked
    qint64 m_end = 0;           // Done: where the picture ended
    qint64 m_skip = 0;          // bytes to pass over before the next field
    Step m_step = Step::JpegMarker;
    int m_need = 0;             // bytes of the field still to collect
    int m_have = 0;
    unsigned char m_field[64] = {};   // the longest field: an EMF header
    // Per format.
    qint64 m_declaredEnd = 0;   // sized formats: where the declared size ends
    int m_entries = 0;          // ICO: directory entries left; GIF: images complete
    bool m_gifImageOpen = false;
    bool m_sawMedia = false;    // ISO media: a 'meta' box came
    QByteArray m_tail;          // text pictures: the last bytes
};
