// One reference to a fresh definition-language stream (no owner lock),
// released when the holder goes away.
#pragma once

#include "render/definition/definition_text_stream.h"

namespace sltest {

class CDefinitionStreamHold {
public:
    CDefinitionStreamHold() : m_stream(new sl::CDefinitionTextStream(nullptr)) { m_stream->AddRef(); }
    ~CDefinitionStreamHold() { m_stream->Release(); }
    CDefinitionStreamHold(const CDefinitionStreamHold&) = delete;
    CDefinitionStreamHold& operator=(const CDefinitionStreamHold&) = delete;
    sl::CDefinitionTextStream* operator->() const { return m_stream; }
    sl::CDefinitionTextStream& operator*() const { return *m_stream; }

private:
    sl::CDefinitionTextStream* m_stream;
};

} // namespace sltest
