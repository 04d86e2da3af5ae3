#pragma once
// A fast fingerprint of a body, taken as it is written: two numbers that
// answer with byte-identical bodies are told without reading a file again.

#include <QtGlobal>

#include <cstddef>
#include <memory>

class BodyHash {
public:
    BodyHash();
    ~BodyHash();
    BodyHash(const BodyHash&) = delete;
    BodyHash& operator=(const BodyHash&) = delete;

    void reset();
    void add(const char* data, std::size_t len);
    quint64 value() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};
