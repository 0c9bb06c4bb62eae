/* A hidden window that pumps messages until it is killed. */
#include <windows.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR command, int show)
{
    (void)previous; (void)command; (void)show;
    WNDCLASSW wc = {0};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = instance;
    wc.lpszClassName = L"SublayerKeepAlive";
    RegisterClassW(&wc);
    CreateWindowW(wc.lpszClassName, L"", 0, 0, 0, 1, 1, NULL, NULL, instance, NULL);
    MSG msg;
    while (GetMessageW(&msg, NULL, 0, 0) > 0)
        DispatchMessageW(&msg);
    return 0;
}
