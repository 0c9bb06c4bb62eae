/* A hidden window that pumps messages until it is killed. With the argument
   "--once" it only creates the window and returns, which brings up Wine's
   desktop and services before the tests start in parallel. */
#include <windows.h>
#include <string.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR command, int show)
{
    (void)previous; (void)show;
    WNDCLASSW wc = {0};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = instance;
    wc.lpszClassName = L"SublayerKeepAlive";
    RegisterClassW(&wc);
    CreateWindowW(wc.lpszClassName, L"", 0, 0, 0, 1, 1, NULL, NULL, instance, NULL);
    if (strstr(command, "--once"))
        return 0;
    MSG msg;
    while (GetMessageW(&msg, NULL, 0, 0) > 0)
        DispatchMessageW(&msg);
    return 0;
}
