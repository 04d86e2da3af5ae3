#include "check/file_examiner.h"

#include "job/whole_file.h"
#include "words/system_error.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

namespace {

bool isJpeg(const QByteArray& b)
{
    return b.size() >= 3 && static_cast<unsigned char>(b[0]) == 0xFF && static_cast<unsigned char>(b[1]) == 0xD8
           && static_cast<unsigned char>(b[2]) == 0xFF;
}

// Qt's readers for every type but JPEG; a type none of them knows (the
// metafiles) has only the cheap check of its header to go by.
std::optional<QString> decodeOther(const QByteArray& bytes, PictureVerdict ends)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    if (!reader.canRead()) {
        if (ends == PictureVerdict::Whole)
            return std::nullopt;
        return QStringLiteral("Soubor není obrázek známého typu");
    }
    QImage image;
    if (!reader.read(&image))
        return reader.errorString();
    return std::nullopt;
}

} // namespace

FileFindings FileExaminer::examine(const QString& path)
{
    FileFindings f;
    if (const int err = read_whole_file(path, m_bytes)) {
        f.readError = system_error_text(err, FileAction::Read, path);
        return f;
    }
    const qint64 size = m_bytes.size();
    f.size = size;

    // The rule every received picture passes, over the same bytes: a
    // picture whole to its end, whatever follows it.
    const PictureStructureResult structure = check_structure(QByteArrayView(m_bytes));
    f.ends = picture_verdict(structure);
    if (f.ends != PictureVerdict::Whole && f.ends != PictureVerdict::Unknown)
        return f;   // damaged already: no decode can change that

    // The decoder is given the picture up to its end: what follows it (a
    // phone's block, a video) is no part of it and no damage.
    const qint64 picture = f.ends == PictureVerdict::Whole && structure.end > 0 ? structure.end : size;
    if (isJpeg(m_bytes))
        f.decodeError = m_jpeg.decode(reinterpret_cast<const unsigned char*>(m_bytes.constData()), size_t(picture));
    else
        f.decodeError = decodeOther(QByteArray::fromRawData(m_bytes.constData(), qsizetype(picture)), f.ends);
    if (!f.decodeError) {
        m_hash.reset();
        m_hash.add(m_bytes.constData(), size_t(size));
        f.hash = m_hash.value();
    }
    return f;
}
