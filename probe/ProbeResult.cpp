#include "ProbeResult.h"

ProbeResult::Texts& ProbeResult::texts()
{
    if (!m_texts)
        m_texts = new Texts;
    return *m_texts;   // detached
}

const ProbeResult::Texts& ProbeResult::texts_() const
{
    static const Texts none;
    return m_texts ? *m_texts : none;
}

QString ProbeResult::address() const { return ip.isNull() ? addressText : endpoint().toString(); }
