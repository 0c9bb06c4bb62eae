// No frame-packing helper is known to this system: the presenters that hand
// one out answer that there is none.
#include "presenter_test_support.h"

#include "presenters/d3d9/d3d9_frame_packing.h"
#include "presenters/vmr9/vmr9_presenter.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class CPackingVmr9Presenter : public sl::CVmr9VideoPresenter {
public:
    CPackingVmr9Presenter(HWND window, HRESULT* result, std::wstring* error)
        : CVmr9VideoPresenter(window, result, error)
    {
    }
};

TEST(FramePacking, NoHelperIsEverCreated)
{
    // The non-null start value makes the later null check meaningful: it can only pass if the call
    // itself clears the pointer while failing.
    void* helper = reinterpret_cast<void*>(1);
    EXPECT_EQ(sl::CreateFramePackingHelper(sl::IID_IFramePackingHelperSource, &helper), E_FAIL);
    EXPECT_EQ(helper, nullptr);
    // A null out pointer gives E_POINTER, a different answer from the E_FAIL above, so a wrong
    // call can be told from an absent helper.
    EXPECT_EQ(sl::CreateFramePackingHelper(IID_IUnknown, nullptr), E_POINTER);
}

TEST(FramePacking, TheVmr9PresenterAnswersThatThereIsNone)
{
    presentertest::CTestWindow window(320, 240);
    ASSERT_NE(window.Handle(), nullptr);
    HRESULT hr = E_FAIL;
    std::wstring error;
    auto* presenter = new CPackingVmr9Presenter(window.Handle(), &hr, &error);
    // The reference is taken before hr is looked at, so the skip path and the normal end can each
    // give it back with a single release.
    presenter->NonDelegatingAddRef();
    if (FAILED(hr)) {
        presenter->NonDelegatingRelease();
        GTEST_SKIP() << "no Direct3D 9 device here: " << std::string(error.begin(), error.end());
    }
    void* helper = reinterpret_cast<void*>(1);
    // E_FAIL, not E_NOINTERFACE: the identifier is known, the helper absent.
    EXPECT_EQ(presenter->NonDelegatingQueryInterface(sl::IID_IFramePackingHelperSource, &helper),
              E_FAIL);
    // The refusal must also clear the caller's pointer, as COM asks of a failed query.
    EXPECT_EQ(helper, nullptr);
    EXPECT_EQ(presenter->NonDelegatingQueryInterface(sl::IID_IFramePackingHelperSource, nullptr),
              E_POINTER);
    presenter->NonDelegatingRelease();
}

} // namespace
