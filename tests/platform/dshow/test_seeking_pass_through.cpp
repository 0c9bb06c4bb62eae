// A transform's output pin passes seeking upstream: every IMediaSeeking and
// IMediaPosition call made on it reaches the output pin before its input
// pin with the same arguments, and its answer and results come back. With
// no seekable pin upstream (unconnected, or a peer that cannot seek) every
// call answers E_NOTIMPL and writes nothing.
#include "platform/dshow/transform_filter.h"
#include "tests/support/dshow_test_filters.h"

#include <uuids.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

namespace {

using sltest::ComPtr;

// One fixed type serves the whole file. Its frame is 8 * 4 * 4 = 128 bytes, the size both
// DecideBufferSize methods below request.
sl::CMediaType Rgb32() { return sltest::MakeVideoType(MEDIASUBTYPE_RGB32, 8, 4, 32, BI_RGB); }

// Formats in printf style and cuts the result at 255 characters. The arguments are not
// type-checked, so GUID texts have to be passed through c_str().
std::string Text(const char* format, ...)
{
    char buffer[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

// Gives the two time formats used in the calls a readable name. GUID_NULL comes out as "other",
// which the call tables use as the mark of a GUID nobody has written.
std::string GuidText(const GUID* guid)
{
    if (!guid)
        return "null";
    if (IsEqualGUID(*guid, TIME_FORMAT_MEDIA_TIME))
        return "media";
    if (IsEqualGUID(*guid, TIME_FORMAT_FRAME))
        return "frame";
    return "other";
}

// The upstream end: an output pin that seeks by recording each call and
// answering S_FALSE, with recognisable values in every out-argument.
class CSeekingPin : public sl::CBaseOutputPin, public IMediaSeeking, public IMediaPosition {
public:
    // The lock belongs to the owning filter, so the pin must be destroyed before it.
    CSeekingPin(sl::CBaseFilter* filter, CRITICAL_SECTION* lock) : CBaseOutputPin(filter, lock, L"Out") {}

    // Three bases each bring in IUnknown, whose methods need a single implementation before the
    // class can be created.
    SL_DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID iid, void** object) override
    {
        // The casts matter: each interface is a separate base subobject with its own address. A
        // null out-pointer skips both tests and is left to the base class.
        if (object && IsEqualIID(iid, IID_IMediaSeeking))
            return GetInterface(static_cast<IMediaSeeking*>(this), object);
        if (object && IsEqualIID(iid, IID_IMediaPosition))
            return GetInterface(static_cast<IMediaPosition*>(this), object);
        return CBaseOutputPin::NonDelegatingQueryInterface(iid, object);
    }

    // This and the next two methods exist only so that a connection can be made; no sample is sent
    // in these tests.
    HRESULT CheckMediaType(const sl::CMediaType* type) override
    {
        return IsEqualGUID(type->subtype, MEDIASUBTYPE_RGB32) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT GetMediaType(int position, sl::CMediaType* type) override
    {
        // One type, then the end of the list, so negotiation with a transform can settle only on
        // this RGB32 format.
        return position == 0 ? type->Set(Rgb32()) : VFW_S_NO_MORE_ITEMS;
    }
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* properties) override
    {
        properties->cBuffers = 1;
        properties->cbBuffer = 8 * 4 * 4;
        ALLOCATOR_PROPERTIES granted{};
        return allocator->SetProperties(properties, &granted);
    }

    // 0x1F is the "31" expected in the table of calls.
    STDMETHODIMP GetCapabilities(DWORD* c) override { return Out(c, DWORD(0x1F), "GetCapabilities"); }
    STDMETHODIMP CheckCapabilities(DWORD* c) override
    {
        if (!c)
            return Record("CheckCapabilities", E_POINTER);
        // Recorded before the mask is applied, so the text shows what the caller passed: 7 is
        // logged and 7 & 3 = 3 is returned.
        HRESULT hr = Record(Text("CheckCapabilities %lu", *c));
        *c &= 0x3;
        return hr;
    }
    STDMETHODIMP IsFormatSupported(const GUID* f) override
    {
        return Record("IsFormatSupported " + GuidText(f));
    }
    // A GUID that arrives as "frame" differs from the GUID_NULL the caller starts with, so the
    // write can be seen.
    STDMETHODIMP QueryPreferredFormat(GUID* f) override
    {
        return Out(f, TIME_FORMAT_FRAME, "QueryPreferredFormat");
    }
    STDMETHODIMP GetTimeFormat(GUID* f) override { return Out(f, TIME_FORMAT_FRAME, "GetTimeFormat"); }
    STDMETHODIMP IsUsingTimeFormat(const GUID* f) override
    {
        return Record("IsUsingTimeFormat " + GuidText(f));
    }
    STDMETHODIMP SetTimeFormat(const GUID* f) override { return Record("SetTimeFormat " + GuidText(f)); }
    // The LONGLONG results differ from one method to the next, so a forwarding method wired to the
    // wrong neighbour shows up in the value as well as in the recorded name.
    STDMETHODIMP GetDuration(LONGLONG* d) override { return Out(d, LONGLONG(30000000), "GetDuration"); }
    STDMETHODIMP GetStopPosition(LONGLONG* s) override
    {
        return Out(s, LONGLONG(29000000), "GetStopPosition");
    }
    STDMETHODIMP GetCurrentPosition(LONGLONG* c) override
    {
        return Out(c, LONGLONG(12345), "GetCurrentPosition");
    }
    STDMETHODIMP ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                                   const GUID* sourceFormat) override
    {
        // Calculated from the source argument, so the result also proves that it arrived: 12000000
        // / 400000 = 30.
        if (target)
            *target = source / 400000;
        return Record(Text("ConvertTimeFormat %s %lld %s", GuidText(targetFormat).c_str(),
                           static_cast<long long>(source), GuidText(sourceFormat).c_str()));
    }
    STDMETHODIMP SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) override
    {
        // A null current position is logged as -1. For the stop position only its presence is
        // logged, not its value.
        return Record(Text("SetPositions %lld %lu %s %lu", current ? static_cast<long long>(*current) : -1LL,
                           currentFlags, stop ? "stop" : "null", stopFlags));
    }
    STDMETHODIMP GetPositions(LONGLONG* current, LONGLONG* stop) override
    {
        // Both pointers are optional, and each is written independently of the other.
        if (current)
            *current = 111;
        if (stop)
            *stop = 222;
        return Record("GetPositions");
    }
    STDMETHODIMP GetAvailable(LONGLONG* earliest, LONGLONG* latest) override
    {
        if (earliest)
            *earliest = 0;
        if (latest)
            *latest = 333;
        return Record("GetAvailable");
    }
    // Two decimals are always printed, so a rate of 0.5 is recorded as "SetRate 0.50".
    STDMETHODIMP SetRate(double rate) override { return Record(Text("SetRate %.2f", rate)); }
    STDMETHODIMP GetRate(double* rate) override { return Out(rate, 1.5, "GetRate"); }
    STDMETHODIMP GetPreroll(LONGLONG* preroll) override { return Out(preroll, LONGLONG(444), "GetPreroll"); }

    STDMETHODIMP GetTypeInfoCount(UINT* count) override { return Out(count, UINT(0), "GetTypeInfoCount"); }
    // The automation methods that answer E_NOTIMPL leave lastCall alone and take no part in the
    // call tables.
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return E_NOTIMPL;
    }
    // Times on this interface are in seconds. 3.0 is the same length as the 30000000 units of 100
    // ns above, while the rates differ on purpose of detection: 2.0 here against 1.5 there.
    STDMETHODIMP get_Duration(REFTIME* t) override { return Out(t, 3.0, "get_Duration"); }
    STDMETHODIMP put_CurrentPosition(REFTIME t) override
    {
        return Record(Text("put_CurrentPosition %.2f", t));
    }
    STDMETHODIMP get_CurrentPosition(REFTIME* t) override { return Out(t, 1.25, "get_CurrentPosition"); }
    STDMETHODIMP get_StopTime(REFTIME* t) override { return Out(t, 2.5, "get_StopTime"); }
    STDMETHODIMP put_StopTime(REFTIME t) override { return Record(Text("put_StopTime %.2f", t)); }
    STDMETHODIMP get_PrerollTime(REFTIME* t) override { return Out(t, 0.5, "get_PrerollTime"); }
    STDMETHODIMP put_PrerollTime(REFTIME t) override { return Record(Text("put_PrerollTime %.2f", t)); }
    STDMETHODIMP put_Rate(double r) override { return Record(Text("put_Rate %.2f", r)); }
    STDMETHODIMP get_Rate(double* r) override { return Out(r, 2.0, "get_Rate"); }
    // The two directions answer differently, OATRUE being -1 and OAFALSE 0, so an exchange of the
    // two would be noticed.
    STDMETHODIMP CanSeekForward(LONG* c) override { return Out(c, LONG(OATRUE), "CanSeekForward"); }
    STDMETHODIMP CanSeekBackward(LONG* c) override { return Out(c, LONG(OAFALSE), "CanSeekBackward"); }

    // Holds the latest call only; ExpectCallsReach empties it before each call and compares it
    // right after.
    std::string lastCall;

private:
    // The default answer is S_FALSE because a forwarder that dropped the result and returned plain
    // S_OK would then be found out.
    HRESULT Record(std::string call, HRESULT answer = S_FALSE)
    {
        lastCall = std::move(call);
        return answer;
    }
    // T is deduced from both the pointer and the value, and the two must agree. That is why the
    // callers write LONGLONG(444) or UINT(0) rather than a bare number.
    template <class T>
    HRESULT Out(T* out, T value, const char* call)
    {
        // A null pointer is still recorded, so the call can be seen to have arrived even though it
        // fails.
        if (!out)
            return Record(call, E_POINTER);
        *out = value;
        return Record(call);
    }
};

class CSeekingSource : public sl::CBaseFilter {
public:
    // The base receives only the address of m_lock, as members are not set up yet at that point.
    // The lock is initialised in the body before the pin is created with it.
    CSeekingSource() : CBaseFilter(L"seeking source", nullptr, &m_lock, GUID_NULL)
    {
        InitializeCriticalSection(&m_lock);
        m_pin = new CSeekingPin(this, &m_lock);
    }
    ~CSeekingSource() override
    {
        // The pin goes first because it holds a pointer to the lock. Both are gone before the base
        // destructor runs.
        delete m_pin;
        DeleteCriticalSection(&m_lock);
    }
    int GetPinCount() override { return 1; }
    // Any index other than 0 gives null.
    sl::CBasePin* GetPin(int n) override { return n == 0 ? m_pin : nullptr; }
    CSeekingPin* Pin() { return m_pin; }

private:
    CRITICAL_SECTION m_lock;
    // Owned by the filter and deleted in its destructor; callers of Pin() must not delete it.
    CSeekingPin* m_pin;
};

// A transform that takes and gives RGB32 unchanged; only its pins matter.
class CCopyFilter : public sl::CTransformFilter {
public:
    // Transform is not overridden, since no graph is run here.
    CCopyFilter() : CTransformFilter(L"copy", nullptr, GUID_NULL) {}
    HRESULT CheckInputType(const sl::CMediaType* type) override
    {
        return IsEqualGUID(type->subtype, MEDIASUBTYPE_RGB32) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    // Equality in full keeps one format along the whole chain, whatever its length.
    HRESULT CheckTransform(const sl::CMediaType* in, const sl::CMediaType* out) override
    {
        return sl::MediaTypesEqual(*in, *out) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT GetMediaType(int position, sl::CMediaType* type) override
    {
        // The type is taken over from the input, so a chain has to be connected from the source
        // downwards.
        return position == 0 ? type->Set(InputPin()->CurrentMediaType()) : VFW_S_NO_MORE_ITEMS;
    }
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* properties) override
    {
        properties->cBuffers = 1;
        // Fixed at 128 bytes to match Rgb32(), so a change of that size has to be made here too.
        properties->cbBuffer = 8 * 4 * 4;
        ALLOCATOR_PROPERTIES granted{};
        return allocator->SetProperties(properties, &granted);
    }
};

// Wraps a newly created filter: the query adds the reference that the returned ComPtr then owns,
// and the raw pointer stays usable for as long as such references remain.
template <class T>
ComPtr<IBaseFilter> AsFilter(T* filter)
{
    ComPtr<IBaseFilter> result;
    filter->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(result.GetAddressOf()));
    return result;
}

// A null object and a refused interface both give an empty pointer, so callers test the result
// instead of an HRESULT.
template <class Interface>
ComPtr<Interface> Query(IUnknown* object, REFIID iid)
{
    ComPtr<Interface> result;
    if (object)
        object->QueryInterface(iid, reinterpret_cast<void**>(result.GetAddressOf()));
    return result;
}

// One call on the interface: its answer, and what it wrote into its
// out-arguments as text.
template <class Interface>
struct Call {
    const char* name;
    // Starts its own out-arguments at known values, makes the call, and turns what they hold
    // afterwards into text, whether or not the call succeeded.
    std::function<HRESULT(Interface*, std::string& written)> call;
    std::string upstreamSees; // the upstream pin's record of the call
    std::string written;      // what a seekable upstream writes
    // Rows for calls without out-arguments leave this out, which makes it an empty string, equal
    // to the text their lambda never fills.
    std::string untouched;    // the out-arguments as the call starts
};

// One row for each forwarded method. The starting value of every out-argument differs from what
// CSeekingPin writes, so a missing write cannot pass for a correct one.
std::vector<Call<IMediaSeeking>> SeekingCalls()
{
    auto number = [](LONGLONG v) { return std::to_string(v); };
    return {
        {"GetCapabilities",
         [](IMediaSeeking* s, std::string& w) {
             DWORD c = 0;
             HRESULT hr = s->GetCapabilities(&c);
             w = std::to_string(c);
             return hr;
         },
         "GetCapabilities", "31", "0"},
        {"CheckCapabilities",
         [](IMediaSeeking* s, std::string& w) {
             // Not zero, because this argument is read as well as written: upstream must see 7 and
             // the caller must get 3 back.
             DWORD c = 0x7;
             HRESULT hr = s->CheckCapabilities(&c);
             w = std::to_string(c);
             return hr;
         },
         "CheckCapabilities 7", "3", "7"},
        {"IsFormatSupported",
         [](IMediaSeeking* s, std::string&) { return s->IsFormatSupported(&TIME_FORMAT_FRAME); },
         "IsFormatSupported frame", ""},
        {"QueryPreferredFormat",
         [](IMediaSeeking* s, std::string& w) {
             // Reads as "other" until it is written; upstream replaces it with the frame format.
             GUID f = GUID_NULL;
             HRESULT hr = s->QueryPreferredFormat(&f);
             w = GuidText(&f);
             return hr;
         },
         "QueryPreferredFormat", "frame", "other"},
        {"GetTimeFormat",
         [](IMediaSeeking* s, std::string& w) {
             GUID f = GUID_NULL;
             HRESULT hr = s->GetTimeFormat(&f);
             w = GuidText(&f);
             return hr;
         },
         "GetTimeFormat", "frame", "other"},
        {"IsUsingTimeFormat",
         [](IMediaSeeking* s, std::string&) { return s->IsUsingTimeFormat(&TIME_FORMAT_MEDIA_TIME); },
         "IsUsingTimeFormat media", ""},
        {"SetTimeFormat", [](IMediaSeeking* s, std::string&) { return s->SetTimeFormat(&TIME_FORMAT_FRAME); },
         "SetTimeFormat frame", ""},
        {"GetDuration",
         [number](IMediaSeeking* s, std::string& w) {
             LONGLONG v = 0;
             HRESULT hr = s->GetDuration(&v);
             w = number(v);
             return hr;
         },
         "GetDuration", "30000000", "0"},
        {"GetStopPosition",
         [number](IMediaSeeking* s, std::string& w) {
             LONGLONG v = 0;
             HRESULT hr = s->GetStopPosition(&v);
             w = number(v);
             return hr;
         },
         "GetStopPosition", "29000000", "0"},
        {"GetCurrentPosition",
         [number](IMediaSeeking* s, std::string& w) {
             LONGLONG v = 0;
             HRESULT hr = s->GetCurrentPosition(&v);
             w = number(v);
             return hr;
         },
         "GetCurrentPosition", "12345", "0"},
        {"ConvertTimeFormat",
         [number](IMediaSeeking* s, std::string& w) {
             LONGLONG v = 0;
             // The null source format has to reach upstream as null, so it appears in the recorded
             // text.
             HRESULT hr = s->ConvertTimeFormat(&v, &TIME_FORMAT_FRAME, 12000000, nullptr);
             w = number(v);
             return hr;
         },
         "ConvertTimeFormat frame 12000000 null", "30", "0"},
        {"SetPositions",
         [](IMediaSeeking* s, std::string&) {
             LONGLONG current = 10000000;
             // The flags are 1 and 4, recorded together as 5. The absent stop pointer and its flag
             // of 0 give the "null 0" at the end.
             return s->SetPositions(&current, AM_SEEKING_AbsolutePositioning | AM_SEEKING_SeekToKeyFrame,
                                    nullptr, AM_SEEKING_NoPositioning);
         },
         "SetPositions 10000000 5 null 0", ""},
        {"GetPositions",
         [](IMediaSeeking* s, std::string& w) {
             LONGLONG current = 0, stop = 0;
             HRESULT hr = s->GetPositions(&current, &stop);
             w = std::to_string(current) + " " + std::to_string(stop);
             return hr;
         },
         "GetPositions", "111 222", "0 0"},
        {"GetAvailable",
         [](IMediaSeeking* s, std::string& w) {
             // Starts at -1 because upstream writes 0 here; starting at 0 would hide a missing
             // write.
             LONGLONG earliest = -1, latest = 0;
             HRESULT hr = s->GetAvailable(&earliest, &latest);
             w = std::to_string(earliest) + " " + std::to_string(latest);
             return hr;
         },
         "GetAvailable", "0 333", "-1 0"},
        {"SetRate", [](IMediaSeeking* s, std::string&) { return s->SetRate(0.5); }, "SetRate 0.50", ""},
        {"GetRate",
         [](IMediaSeeking* s, std::string& w) {
             double r = 0;
             HRESULT hr = s->GetRate(&r);
             // Formatted to two decimals so the text matches the table exactly: 1.5 reads "1.50"
             // and an untouched 0 reads "0.00".
             w = Text("%.2f", r);
             return hr;
         },
         "GetRate", "1.50", "0.00"},
        {"GetPreroll",
         [number](IMediaSeeking* s, std::string& w) {
             LONGLONG v = 0;
             HRESULT hr = s->GetPreroll(&v);
             w = number(v);
             return hr;
         },
         "GetPreroll", "444", "0"},
    };
}

// The getters differ only in the method they call, so the two helpers below build their lambdas
// from a member pointer; the setters are written out.
std::vector<Call<IMediaPosition>> PositionCalls()
{
    // The pointer type names the COM calling convention, which is part of a method's type on
    // 32-bit Windows. The inner lambda copies the pointer and so can outlive this function.
    auto time = [](HRESULT (STDMETHODCALLTYPE IMediaPosition::*get)(REFTIME*)) {
        return [get](IMediaPosition* p, std::string& w) {
            REFTIME t = 0;
            HRESULT hr = (p->*get)(&t);
            w = Text("%.2f", t);
            return hr;
        };
    };
    auto flag = [](HRESULT (STDMETHODCALLTYPE IMediaPosition::*get)(LONG*)) {
        return [get](IMediaPosition* p, std::string& w) {
            // 7 is neither OATRUE nor OAFALSE, so either answer shows up as a change.
            LONG c = 7;
            HRESULT hr = (p->*get)(&c);
            w = std::to_string(c);
            return hr;
        };
    };
    return {
        {"get_Duration", time(&IMediaPosition::get_Duration), "get_Duration", "3.00", "0.00"},
        {"put_CurrentPosition", [](IMediaPosition* p, std::string&) { return p->put_CurrentPosition(1.5); },
         "put_CurrentPosition 1.50", ""},
        {"get_CurrentPosition", time(&IMediaPosition::get_CurrentPosition), "get_CurrentPosition", "1.25",
         "0.00"},
        {"get_StopTime", time(&IMediaPosition::get_StopTime), "get_StopTime", "2.50", "0.00"},
        {"put_StopTime", [](IMediaPosition* p, std::string&) { return p->put_StopTime(2.75); },
         "put_StopTime 2.75", ""},
        {"get_PrerollTime", time(&IMediaPosition::get_PrerollTime), "get_PrerollTime", "0.50", "0.00"},
        {"put_PrerollTime", [](IMediaPosition* p, std::string&) { return p->put_PrerollTime(0.25); },
         "put_PrerollTime 0.25", ""},
        {"put_Rate", [](IMediaPosition* p, std::string&) { return p->put_Rate(2.0); }, "put_Rate 2.00", ""},
        {"get_Rate", time(&IMediaPosition::get_Rate), "get_Rate", "2.00", "0.00"},
        {"CanSeekForward", flag(&IMediaPosition::CanSeekForward), "CanSeekForward", std::to_string(OATRUE),
         "7"},
        {"CanSeekBackward", flag(&IMediaPosition::CanSeekBackward), "CanSeekBackward",
         std::to_string(OAFALSE), "7"},
    };
}

// Runs every call on pin's interface iid. upstream: the seekable pin the
// calls must reach, or null when none is reachable.
template <class Interface>
void ExpectCallsReach(IPin* pin, REFIID iid, const std::vector<Call<Interface>>& calls, CSeekingPin* upstream)
{
    // The interface is expected even when nothing upstream can seek; whether a call can be served
    // is decided call by call.
    ComPtr<Interface> passThrough = Query<Interface>(pin, iid);
    ASSERT_TRUE(passThrough) << "the output pin answers for the interface";
    for (const Call<Interface>& c : calls) {
        SCOPED_TRACE(c.name);
        std::string written;
        Interface* target = passThrough.Get();
        // Without an upstream pin both the answer and the out-arguments are checked, so a method
        // that clears its result before failing is caught.
        if (!upstream) {
            EXPECT_EQ(c.call(target, written), E_NOTIMPL);
            EXPECT_EQ(written, c.untouched) << "nothing is written when nobody answers";
            continue;
        }
        // Without this, a call that never arrived could be covered by the record of an earlier
        // one.
        upstream->lastCall.clear();
        EXPECT_EQ(c.call(target, written), S_FALSE) << "the upstream pin's answer comes back";
        EXPECT_EQ(upstream->lastCall, c.upstreamSees);
        // Calls without out-arguments have nothing to compare; their effect shows in the recorded
        // text alone.
        if (!c.written.empty()) {
            EXPECT_EQ(written, c.written);
        }
    }
}

// Sets out the filters from the source downwards. The ComPtrs hold the references, while source
// and copies are plain pointers into the same objects.
struct Chain {
    CSeekingSource* source = nullptr;
    ComPtr<IBaseFilter> sourceFilter;
    std::vector<ComPtr<IBaseFilter>> transforms;
    std::vector<CCopyFilter*> copies;
    // Takes the output of the last transform, so there must be at least one.
    ComPtr<IPin> Output() const { return sltest::FirstPin(transforms.back().Get(), PINDIR_OUTPUT); }
};

// The seekable source, then count transforms connected one after the
// other; connect: whether the first transform's input is connected.
Chain MakeChain(int count, bool connect)
{
    Chain chain;
    chain.source = new CSeekingSource;
    chain.sourceFilter = AsFilter(chain.source);
    // Moves along the chain as it grows: for two transforms the source is linked to the first
    // input, then the first output to the second input.
    ComPtr<IPin> upstream = sltest::FirstPin(chain.sourceFilter.Get(), PINDIR_OUTPUT);
    for (int i = 0; i < count; ++i) {
        auto* copy = new CCopyFilter;
        chain.copies.push_back(copy);
        chain.transforms.push_back(AsFilter(copy));
        ComPtr<IPin> in = sltest::FirstPin(chain.transforms.back().Get(), PINDIR_INPUT);
        // Only the first link can be left out. The tests do so with a single transform, since a
        // later output could not connect while its input has no type.
        if (connect || i > 0) {
            // EXPECT is used because ASSERT returns without a value, which a function returning
            // Chain cannot do.
            EXPECT_EQ(upstream->Connect(in.Get(), nullptr), S_OK);
        }
        upstream = sltest::FirstPin(chain.transforms.back().Get(), PINDIR_OUTPUT);
    }
    return chain;
}

// Works from either end, and the tests in fact pass input pins. An unconnected pin is left alone.
void Disconnect(IPin* out)
{
    ComPtr<IPin> peer;
    // The peer has to be fetched first, since after the disconnection the pin can no longer name
    // it.
    if (SUCCEEDED(out->ConnectedTo(peer.GetAddressOf())) && peer) {
        out->Disconnect();
        peer->Disconnect();
    }
}

TEST(DshowSeekingPassThrough, EveryCallReachesTheSeekableUpstreamPin)
{
    sltest::CComScope com;
    // With two transforms the first one's output pin has to forward in its turn, so the call
    // crosses two filters before it is recorded.
    struct Case {
        const char* name;
        int transforms;
    } cases[] = {{"one transform", 1}, {"two transforms in a row", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Chain chain = MakeChain(c.transforms, true);
        ComPtr<IPin> out = chain.Output();
        ExpectCallsReach<IMediaSeeking>(out.Get(), IID_IMediaSeeking, SeekingCalls(), chain.source->Pin());
        ExpectCallsReach<IMediaPosition>(out.Get(), IID_IMediaPosition, PositionCalls(), chain.source->Pin());
        // Undoes the links from the downstream end back to the source. The index is unsigned, so
        // it is tested before being lowered: a size of 2 visits 1, then 0.
        for (size_t i = chain.transforms.size(); i-- > 0;)
            Disconnect(sltest::FirstPin(chain.transforms[i].Get(), PINDIR_INPUT).Get());
    }
}

TEST(DshowSeekingPassThrough, NothingSeekableUpstreamAnswersNotImplemented)
{
    sltest::CComScope com;
    // Unconnected input.
    {
        SCOPED_TRACE("unconnected");
        // The transform exists without any peer, so its output pin has nobody to ask.
        Chain chain = MakeChain(1, false);
        ComPtr<IPin> out = chain.Output();
        ExpectCallsReach<IMediaSeeking>(out.Get(), IID_IMediaSeeking, SeekingCalls(), nullptr);
        ExpectCallsReach<IMediaPosition>(out.Get(), IID_IMediaPosition, PositionCalls(), nullptr);
    }
    // Connected to a pin that has neither interface.
    {
        SCOPED_TRACE("upstream cannot seek");
        sltest::SourceOptions options;
        options.types = {Rgb32()};
        ComPtr<IBaseFilter> source = sltest::CTestSourceFilter::Create(options);
        auto* copy = new CCopyFilter;
        ComPtr<IBaseFilter> transform = AsFilter(copy);
        ComPtr<IPin> in = sltest::FirstPin(transform.Get(), PINDIR_INPUT);
        // The connection itself must succeed, otherwise this would only repeat the unconnected
        // case.
        ASSERT_EQ(sltest::FirstPin(source.Get(), PINDIR_OUTPUT)->Connect(in.Get(), nullptr), S_OK);
        ComPtr<IPin> out = sltest::FirstPin(transform.Get(), PINDIR_OUTPUT);
        ExpectCallsReach<IMediaSeeking>(out.Get(), IID_IMediaSeeking, SeekingCalls(), nullptr);
        ExpectCallsReach<IMediaPosition>(out.Get(), IID_IMediaPosition, PositionCalls(), nullptr);
        Disconnect(in.Get());
    }
    // Connected, then disconnected again: the old peer is not asked.
    {
        SCOPED_TRACE("disconnected after seeking");
        Chain chain = MakeChain(1, true);
        ComPtr<IPin> out = chain.Output();
        // Seeking has to work once before the link is cut, to show that a peer found earlier is
        // not kept.
        ExpectCallsReach<IMediaSeeking>(out.Get(), IID_IMediaSeeking, SeekingCalls(), chain.source->Pin());
        Disconnect(sltest::FirstPin(chain.transforms[0].Get(), PINDIR_INPUT).Get());
        // Empties the record left by the calls above. The chain still holds the source, so reading
        // its pin afterwards is valid.
        chain.source->Pin()->lastCall.clear();
        ExpectCallsReach<IMediaSeeking>(out.Get(), IID_IMediaSeeking, SeekingCalls(), nullptr);
        ExpectCallsReach<IMediaPosition>(out.Get(), IID_IMediaPosition, PositionCalls(), nullptr);
        // E_NOTIMPL alone would not show whether the old pin had been called; the empty record
        // does.
        EXPECT_EQ(chain.source->Pin()->lastCall, "");
    }
}

// The interfaces belong to the pin: each answers for the others and for
// IPin, and holds the filter alive as the pin does.
TEST(DshowSeekingPassThrough, InterfacesAreThePins)
{
    sltest::CComScope com;
    Chain chain = MakeChain(1, true);
    ComPtr<IPin> out = chain.Output();
    ComPtr<IMediaSeeking> seeking = Query<IMediaSeeking>(out.Get(), IID_IMediaSeeking);
    ASSERT_TRUE(seeking);
    // COM identity: going from the seeking interface back to IPin must lead to the very pin it
    // came from.
    EXPECT_EQ(Query<IPin>(seeking.Get(), IID_IPin).Get(), out.Get());
    // Two interfaces belong to one object exactly when their IUnknown pointers are equal, so this
    // is the decisive comparison.
    EXPECT_EQ(Query<IUnknown>(seeking.Get(), IID_IUnknown).Get(),
              Query<IUnknown>(out.Get(), IID_IUnknown).Get());
    EXPECT_EQ(Query<IMediaSeeking>(out.Get(), IID_IMediaSeeking).Get(), seeking.Get()) << "made once";
    ComPtr<IMediaPosition> position = Query<IMediaPosition>(seeking.Get(), IID_IMediaPosition);
    ASSERT_TRUE(position);
    // Goes from one interface straight to the other and must arrive at the same seeking pointer as
    // a query on the pin.
    EXPECT_EQ(Query<IMediaSeeking>(position.Get(), IID_IMediaSeeking).Get(), seeking.Get());
    // Its automation half offers no type information.
    UINT count = 9;
    // Answered by the pin itself: the connected upstream pin would have given S_FALSE. The
    // starting 9 shows that the zero was really written.
    EXPECT_EQ(position->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(position->GetTypeInfoCount(nullptr), E_POINTER);

    // With only the interface left, the filter is still there to answer.
    Disconnect(sltest::FirstPin(chain.transforms[0].Get(), PINDIR_INPUT).Get());
    // Together with the next two lines this gives up every other reference to the transform,
    // leaving seeking as the only one.
    out.Reset();
    position.Reset();
    chain.transforms.clear();
    LONGLONG duration = 0;
    // E_NOTIMPL is the proper answer because the input was disconnected above; a filter already
    // destroyed could not give it.
    EXPECT_EQ(seeking->GetDuration(&duration), E_NOTIMPL);
}

} // namespace
