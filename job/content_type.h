#pragma once
// What a reply's Content-Type says: the file name extension it implies, and
// whether it is a web page rather than a picture.

#include <QString>

// "image/jpeg; charset=x" → ".jpg"; empty for anything that is not a picture
// type we know.
QString extension_for_content_type(const QString& contentType);

// "text/html", with any parameters, in any case: a web page, not a picture.
bool is_html_type(const QString& contentType);
