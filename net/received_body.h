#pragma once
// The body of an attempt as it arrives: the bytes on the wire, those written
// (decoded) to the file and its fingerprint, and what of an unwanted answer
// was read only to keep the connection. Engine thread; the main thread reads
// the counts and the fingerprint after the completion arrived.

#include "job/picture_structure.h"
#include "net/body_hash.h"

#include <QtGlobal>

#include <cstddef>

class ReceivedBody {
public:
    // A new attempt: nothing has come.
    void reset()
    {
        m_gotBody = false;
        m_discarded = m_written = m_wire = 0;
        m_hash.reset();
        m_structure.reset();
        m_walk = false;
    }
    // Whether the picture's structure is walked as the bytes are written.
    void walkStructure(bool on) { m_walk = on; }

    // Its first byte has come.
    void startBody() { m_gotBody = true; }
    bool gotBody() const { return m_gotBody; }

    // Reads `len` bytes more of a body that is not kept, while they stay
    // within `limit`; false once they would not.
    bool discard(std::size_t len, qint64 limit)
    {
        if (m_discarded + qint64(len) > limit)
            return false;
        m_discarded += qint64(len);
        return true;
    }
    // `len` decoded bytes more would exceed any sense for what `wire` bytes
    // on the wire may decode to: `ratio` times as many, and `slack` more.
    bool inflatesTooFar(std::size_t len, qint64 wire, qint64 ratio, qint64 slack) const
    {
        return m_written + qint64(len) > ratio * wire + slack;
    }
    // `len` bytes have been written to the file.
    void wrote(const char* data, std::size_t len)
    {
        m_written += qint64(len);
        m_hash.add(data, len);
        if (m_walk)
            m_structure.feed(data, len);
    }
    // What the bytes written make, by their structure (when it was walked).
    PictureStructureResult structure() const { return m_structure.finish(); }
    // The whole body is kept: its fingerprint is taken now.
    void keep() { m_fingerprint = m_hash.value(); }

    void setWire(qint64 wire) { m_wire = wire; }
    // Bytes received, before decoding.
    qint64 wire() const { return m_wire; }
    // Decoded bytes in the file.
    qint64 written() const { return m_written; }
    quint64 fingerprint() const { return m_fingerprint; }

private:
    bool m_gotBody = false;
    qint64 m_discarded = 0;
    qint64 m_written = 0;
    qint64 m_wire = 0;
    BodyHash m_hash;
    bool m_walk = false;
    PictureStructure m_structure;
    quint64 m_fingerprint = 0;
};
