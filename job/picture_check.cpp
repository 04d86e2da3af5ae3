/*
 * Passes a complete body to the structure reader in one piece and reduces the kind it reports to a
 * verdict.
 */
#include "job/picture_check.h"

PictureVerdict picture_verdict(const PictureStructureResult& s)
{
    using K = PictureStructureResult::Kind;
    // There is no default case, so a compiler can warn when a new kind is left out.
    switch (s.kind) {
    case K::Empty: return PictureVerdict::Empty;
    case K::NotPicture: return PictureVerdict::Unknown;
    case K::Text: return PictureVerdict::Text;
    case K::Incomplete:
    case K::Broken: return PictureVerdict::Damaged;
    case K::Whole: return PictureVerdict::Whole;
    }
    return PictureVerdict::Unknown;
}

PictureStructureResult check_structure(QByteArrayView body)
{
    PictureStructure s;
    s.feed(body.data(), std::size_t(body.size()));
    return s.finish();
}
