// "Uložit i stejné": the copies of an earlier picture that a job did not
// save, saved after all under their own numbers. Their bodies were the
// earlier picture's, byte for byte, so its file is copied: no new request.

#include "job/download_job.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace {

// `from` copied to `to` through a temporary name beside it, so that an older
// file of that name is replaced whole or not at all.
bool copy_over(const QString& from, const QString& to)
{
    const QString part = to + QStringLiteral(".pixlovec-copy.part");
    QFile::remove(part);
    if (!QFile::copy(from, part))
        return false;
    if (std::rename(QFile::encodeName(part).constData(), QFile::encodeName(to).constData()) != 0) {
        QFile::remove(part);
        return false;
    }
    return true;
}

} // namespace

qint64 DownloadJob::uloz_stejne()
{
    if (stav.stahovani_bezi)
        return 0;
    qint64 saved = 0;
    const std::vector<JobTally::Copy> copies = m_vysledky.copies();
    for (const JobTally::Copy& c : copies) {
        const auto from = m_vysledky.fileOfNumber(c.earlier);
        if (!from)
            continue;
        QString to = c.target;
        // A name whose extension the reply gives takes the earlier picture's.
        if (m_plan.extensionFromType() && !QFileInfo(to).fileName().contains(QLatin1Char('.')))
            to += QLatin1Char('.') + QFileInfo(*from).suffix();
        if (!copy_over(*from, to))
            continue;
        const qint64 bytes = QFileInfo(to).size();
        m_vysledky.copySaved(c.row, to, bytes);
        m_vysledky.numberSaved(c.number, to);
        ImageEvent e;
        e.row = c.row;
        e.number = c.number;
        e.status = ImageStatus::Saved;
        e.file = to;
        e.bytes = e.total = bytes;
        oznam(e);
        ++saved;
    }
    return saved;
}
