#include "net/body_hash.h"

#include <xxhash.h>
#if defined(__x86_64__)
// The library picks the widest vector unit of the processor it runs on
// (AVX2 where there is one) instead of the baseline it was built for: every
// byte of every picture passes through here.
#include <xxh_x86dispatch.h>
#endif

#include <new>

struct BodyHash::State {
    XXH3_state_t* xxh = XXH3_createState();
    ~State() { XXH3_freeState(xxh); }
};

BodyHash::BodyHash() : m_state(std::make_unique<State>())
{
    if (!m_state->xxh)
        throw std::bad_alloc();
    reset();
}

BodyHash::~BodyHash() = default;

void BodyHash::reset()
{
    XXH3_64bits_reset(m_state->xxh);
}

void BodyHash::add(const char* data, std::size_t len)
{
    XXH3_64bits_update(m_state->xxh, data, len);
}

quint64 BodyHash::value() const
{
    return XXH3_64bits_digest(m_state->xxh);
}
