#pragma once
// Windows metafiles (EMF, WMF) converted to SVG, which Qt can draw.

#include <QByteArray>
#include <QString>

struct MetafileSvg {
    QByteArray svg;   // empty when the file could not be converted
    QString error;
};

MetafileSvg emf_to_svg(const unsigned char* data, size_t size);
MetafileSvg wmf_to_svg(const unsigned char* data, size_t size);
