// The check of a received picture, before it takes its target's name: the
// structure walked as its bytes were written, judged by content first and
// the reply's type second.

#include "net/http_get_thread.h"

#include "job/content_type.h"
#include "job/picture_check.h"

bool THTTPGetThread::CheckPicture(bool& transient)
{
    transient = false;
    const PictureStructureResult structure = m_body.structure();
    switch (picture_verdict(structure)) {
    case PictureVerdict::Whole:
    case PictureVerdict::Unknown:
        return true;
    case PictureVerdict::Text:
        // A page under a page's type is a page in place of the picture, as
        // its type alone said before: the image is missing, for good.
        if (structure.html && is_html_type(m_outcome.contentType())) {
            Fail(FailureReason::of(Failure::WebPage));
            m_verdict.markPage();
            return false;
        }
        Fail(FailureReason::of(Failure::TextForPicture));
        return false;
    case PictureVerdict::Empty:
        Fail(FailureReason::of(Failure::EmptyBody));
        return false;
    case PictureVerdict::Damaged:
        // A cut-off copy in a cache may come whole the next time.
        Fail(FailureReason::of(Failure::DamagedPicture));
        transient = true;
        return false;
    }
    return true;
}
