/*
 * Both functions judge a Content-Type by the part before its first semicolon, trimmed and
 * regardless of case.
 */
#include "job/content_type.h"

QString extension_for_content_type(const QString& contentType)
{
    // Lowered because the table below is compared case-sensitively: "IMAGE/PNG ; q=1" becomes
    // "image/png" and so gives ".png".
    const QString type = contentType.section(QLatin1Char(';'), 0, 0).trimmed().toLower();
    static const struct {
        const char* type;
        const char* extension;
    } known[] = {
        {"image/jpeg", ".jpg"}, {"image/png", ".png"}, {"image/gif", ".gif"},
        {"image/webp", ".webp"}, {"image/bmp", ".bmp"}, {"image/x-ms-bmp", ".bmp"},
    };
    for (const auto& k : known)
        if (type == QLatin1String(k.type))
            return QString::fromLatin1(k.extension);
    return {};
}

bool is_html_type(const QString& contentType)
{
    return contentType.section(QLatin1Char(';'), 0, 0).trimmed().compare(QLatin1String("text/html"), Qt::CaseInsensitive)
        == 0;
}
