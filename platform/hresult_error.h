// The exception that code inside the subsystems throws, and the guard that
// turns any exception into an HRESULT at a COM method, export, callback or
// thread procedure (C++ exceptions cannot unwind through Windows frames).
#pragma once

#include <windows.h>

#include <exception>
#include <new>
#include <utility>

namespace sl {

// HRESULT_FROM_WIN32(ERROR_ARITHMETIC_OVERFLOW): what size arithmetic throws.
constexpr HRESULT E_ARITHMETIC_OVERFLOW = static_cast<HRESULT>(0x80070216L);

class CHResultError : public std::exception {
public:
    explicit CHResultError(HRESULT hr) : m_hr(hr) {}
    HRESULT Code() const { return m_hr; }
    const char* what() const noexcept override { return "HRESULT error"; }

private:
    HRESULT m_hr;
};

[[noreturn]] inline void ThrowHResult(HRESULT hr) { throw CHResultError(hr); }

inline void ThrowIfFailed(HRESULT hr)
{
    if (FAILED(hr))
        throw CHResultError(hr);
}

// The HRESULT that stands for the exception being handled now. Call only
// from inside a catch block.
inline HRESULT HResultFromCurrentException() noexcept
{
    try {
        throw;
    } catch (const CHResultError& e) {
        return FAILED(e.Code()) ? e.Code() : E_FAIL;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

// Runs body (returning HRESULT or void) and returns its result; any
// exception becomes its HRESULT. Use at every boundary that Windows calls.
template <class Body>
HRESULT GuardHResult(Body&& body) noexcept
{
    try {
        if constexpr (std::is_void_v<decltype(body())>) {
            std::forward<Body>(body)();
            return S_OK;
        } else {
            return std::forward<Body>(body)();
        }
    } catch (...) {
        return HResultFromCurrentException();
    }
}

// Runs body and returns its value, or fallback when it throws.
template <class T, class Body>
T GuardValue(T fallback, Body&& body) noexcept
{
    try {
        return std::forward<Body>(body)();
    } catch (...) {
        return fallback;
    }
}

} // namespace sl
