// The show window on Win32: a window class "OpenGL" and its procedure, a WGL context on the
// window's own device context, the full-screen display mode change and its restore, and the
// message pump that hands the engine one message per call.
//
// Full-screen asks ChangeDisplaySettings for the requested size at 32 bits per pixel. When the
// display has no such mode the desktop keeps its own, and the window covers the whole screen
// with the show drawn into a framebuffer object of the requested size, scaled onto the screen at
// each swap (as window.h says).
#include "platform/window.h"

#include <windows.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdlib>
#include <deque>

#include "platform/framebuffer.h"
#include "platform/gl_backend.h"
#include "platform/gl_context.h"
#include "platform/log.h"
#include "platform/screen.h"
#include "platform/signals.h"

namespace {

constexpr const char* kWindowClass = "OpenGL";

struct ShowWindowState {
    HINSTANCE instance = nullptr;
    HWND window = nullptr;
    HDC deviceContext = nullptr;
    HGLRC context = nullptr;
    HMODULE openGl = nullptr;       // opengl32.dll, for the GL 1.1 entry points WGL does not give
    bool classRegistered = false;
    bool modeChanged = false;       // ChangeDisplaySettings switched the display; restore undoes it
    bool cursorHidden = false;
    bool exitHookRegistered = false;
    bool stopDelivered = false;
    std::deque<WindowMessage> pending;  // what the procedure saw during the last dispatch
    ScaledFrame scaled;
};

ShowWindowState showWindow;

void* wglProcAddress(const char* name) {
    // wglGetProcAddress answers for extensions and GL above 1.1 only; some drivers return small
    // integers instead of null for a name they do not know.
    PROC proc = wglGetProcAddress(name);
    const auto value = reinterpret_cast<intptr_t>(proc);
    if (value == 0 || value == 1 || value == 2 || value == 3 || value == -1) {
        if (!showWindow.openGl) showWindow.openGl = GetModuleHandleA("opengl32.dll");
        proc = showWindow.openGl ? GetProcAddress(showWindow.openGl, name) : nullptr;
    }
    return reinterpret_cast<void*>(proc);
}

constexpr GlBackend kWglBackend = {wglProcAddress, swapShowWindow};

void restoreAtExit() { restoreDisplayMode(); }

LRESULT CALLBACK showWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_ACTIVATE:
        // A full-screen show stays as it is when another window takes the focus.
        return 0;
    case WM_CLOSE:
        // The window stays; the engine ends its loop and shuts down in order.
        showWindow.pending.push_back({MessageKind::Close, 0});
        return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        // Auto-repeat included, as the key table expects. Alt+F4 reaches DefWindowProc below as
        // WM_SYSKEYDOWN and comes back as WM_CLOSE.
        showWindow.pending.push_back({MessageKind::KeyDown, static_cast<uint32_t>(wParam & 0xFF)});
        if (message == WM_SYSKEYDOWN) break;
        return 0;
    case WM_KEYUP:
    case WM_SYSKEYUP:
        showWindow.pending.push_back({MessageKind::KeyUp, static_cast<uint32_t>(wParam & 0xFF)});
        if (message == WM_SYSKEYUP) break;
        return 0;
    case WM_SYSCOMMAND:
        // The screen saver and monitor power-off are refused while the show plays.
        if ((wParam & 0xFFF0) == SC_SCREENSAVE || (wParam & 0xFFF0) == SC_MONITORPOWER) return 0;
        break;
    default: break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

void discardWindow() {
    if (showWindow.context) {
        wglMakeCurrent(showWindow.deviceContext, showWindow.context);
        discardScaledFrame(showWindow.scaled);
        wglMakeCurrent(nullptr, nullptr);
        wglDeleteContext(showWindow.context);
    }
    if (currentGlBackend() == &kWglBackend) setCurrentGlBackend(nullptr);
    if (showWindow.window) {
        if (showWindow.deviceContext) ReleaseDC(showWindow.window, showWindow.deviceContext);
        DestroyWindow(showWindow.window);
    }
    showWindow.window = nullptr;
    showWindow.deviceContext = nullptr;
    showWindow.context = nullptr;
    showWindow.pending.clear();
}

// The display's mode of exactly width x height at `bits`, switched to for this process only.
bool changeDisplayMode(int width, int height, int bits) {
    DEVMODEA mode = {};
    mode.dmSize = sizeof mode;
    mode.dmPelsWidth = static_cast<DWORD>(width);
    mode.dmPelsHeight = static_cast<DWORD>(height);
    mode.dmBitsPerPel = static_cast<DWORD>(bits);
    mode.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
    const LONG result = ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN);
    if (result == DISP_CHANGE_SUCCESSFUL) {
        showWindow.modeChanged = true;
        return true;
    }
    logWarning("the display has no %d x %d mode (ChangeDisplaySettings: %ld); the show is scaled to fill the screen",
               width, height, static_cast<long>(result));
    return false;
}

bool setPixelFormat(HDC dc, int colourBits, std::string& error) {
    PIXELFORMATDESCRIPTOR format = {};
    format.nSize = sizeof format;
    format.nVersion = 1;
    format.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    format.iPixelType = PFD_TYPE_RGBA;
    format.cColorBits = static_cast<BYTE>(colourBits);
    format.cDepthBits = 24;
    format.iLayerType = PFD_MAIN_PLANE;
    const int chosen = ChoosePixelFormat(dc, &format);
    if (chosen == 0 || !SetPixelFormat(dc, chosen, &format)) {
        error = "no OpenGL pixel format with " + std::to_string(colourBits) +
                "-bit colour and a 24-bit depth buffer (error " + std::to_string(GetLastError()) +
                "); install the display adapter's OpenGL driver";
        return false;
    }
    return true;
}

}  // namespace

bool openShowWindow(const ShowWindowDesc& desc, std::string& error) {
    if (showWindow.window) {
        error = "the show window is already open";
        return false;
    }
    if (desc.width <= 0 || desc.height <= 0) {
        error = "invalid window size " + std::to_string(desc.width) + " x " + std::to_string(desc.height);
        return false;
    }
    showWindow.instance = GetModuleHandleA(nullptr);
    if (!showWindow.classRegistered) {
        WNDCLASSA windowClass = {};
        windowClass.style = CS_HREDRAW | CS_VREDRAW | CS_OWNDC;
        windowClass.lpfnWndProc = showWindowProcedure;
        windowClass.hInstance = showWindow.instance;
        windowClass.hIcon = LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_APPLICATION));
        windowClass.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
        windowClass.lpszClassName = kWindowClass;
        showWindow.classRegistered = RegisterClassA(&windowClass) != 0;
    }

    const bool modeChange = desc.fullScreen && changeDisplayMode(desc.width, desc.height, desc.colourBits);
    DWORD style = 0;
    DWORD extendedStyle = WS_EX_APPWINDOW;
    RECT rect = {0, 0, desc.width, desc.height};
    int x = CW_USEDEFAULT, y = CW_USEDEFAULT;
    if (desc.fullScreen) {
        style = WS_POPUP;
        // At the top-left of the screen; without the mode it covers the desktop's whole screen
        // and the frame is scaled onto it.
        if (!modeChange) rect = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        x = 0;
        y = 0;
    } else {
        // No sizing border and no maximise box: the client area keeps the size the show draws.
        style = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
        extendedStyle |= WS_EX_WINDOWEDGE;
    }
    AdjustWindowRectEx(&rect, style, FALSE, extendedStyle);
    showWindow.window = CreateWindowExA(extendedStyle, kWindowClass, desc.title ? desc.title : "",
                                        style | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, x, y, rect.right - rect.left,
                                        rect.bottom - rect.top, nullptr, nullptr, showWindow.instance, nullptr);
    if (!showWindow.window) {
        error = "cannot create the show window (error " + std::to_string(GetLastError()) + ")";
        restoreDisplayMode();
        return false;
    }
    if (desc.fullScreen) {
        ShowCursor(FALSE);
        showWindow.cursorHidden = true;
        if (!showWindow.exitHookRegistered) showWindow.exitHookRegistered = std::atexit(restoreAtExit) == 0;
    }

    showWindow.deviceContext = GetDC(showWindow.window);
    if (!setPixelFormat(showWindow.deviceContext, desc.colourBits, error)) {
        discardWindow();
        restoreDisplayMode();
        return false;
    }
    showWindow.context = wglCreateContext(showWindow.deviceContext);
    if (!showWindow.context || !wglMakeCurrent(showWindow.deviceContext, showWindow.context)) {
        error = "cannot create an OpenGL context (error " + std::to_string(GetLastError()) +
                "); install the display adapter's OpenGL driver";
        discardWindow();
        restoreDisplayMode();
        return false;
    }
    setCurrentGlBackend(&kWglBackend);
    if (desc.fullScreen && !modeChange && !createScaledFrame(showWindow.scaled, wglProcAddress, desc.width, desc.height))
        logWarning("the OpenGL context has no framebuffer objects; the %d x %d show is drawn unscaled in a "
                   "corner of the screen",
                   desc.width, desc.height);

    ShowWindow(showWindow.window, SW_SHOW);
    SetForegroundWindow(showWindow.window);
    SetFocus(showWindow.window);
    if (!desc.fullScreen && desc.centreOnTop) {
        // The outer corner goes where a window of exactly the client size would be centred.
        const int cx = (GetSystemMetrics(SM_CXSCREEN) - desc.width) / 2;
        const int cy = (GetSystemMetrics(SM_CYSCREEN) - desc.height) / 2;
        SetWindowPos(showWindow.window, HWND_TOPMOST, cx, cy, 0, 0, SWP_NOSIZE);
    }
    screen.screenWidth = desc.width;
    screen.screenHeight = desc.height;
    return true;
}

void closeShowWindow() {
    if (!showWindow.window) return;
    restoreDisplayMode();
    discardWindow();
}

bool displayAvailable(std::string&) { return true; }

void swapShowWindow() {
    if (!showWindow.window) return;
    if (showWindow.scaled.frame.framebuffer) {
        RECT client = {};
        GetClientRect(showWindow.window, &client);
        presentScaledFrame(
            showWindow.scaled, client.right - client.left, client.bottom - client.top,
            [](void* deviceContext) { SwapBuffers(static_cast<HDC>(deviceContext)); }, showWindow.deviceContext);
    } else
        SwapBuffers(showWindow.deviceContext);
}

void restoreDisplayMode() {
    if (showWindow.modeChanged) {
        ChangeDisplaySettingsA(nullptr, 0);
        showWindow.modeChanged = false;
    }
    if (showWindow.cursorHidden) {
        ShowCursor(TRUE);
        showWindow.cursorHidden = false;
    }
}

bool peekWindowMessage(WindowMessage& out) {
    if (const int signal = stopSignal(); signal != 0 && !showWindow.stopDelivered) {
        showWindow.stopDelivered = true;
        out = {MessageKind::Stop, static_cast<uint32_t>(signal)};
        return true;
    }
    // One system message per call, as the engine's loop expects; what the procedure made of it
    // (none, or several when DefWindowProc sends more, as Alt+F4 does) is handed over in order.
    if (showWindow.pending.empty()) {
        MSG message;
        if (!PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) return false;
        if (message.message == WM_QUIT) {
            out = {MessageKind::Close, 0};
            return true;
        }
        TranslateMessage(&message);
        DispatchMessageA(&message);
        if (showWindow.pending.empty()) {
            out = {MessageKind::Other, 0};
            return true;
        }
    }
    out = showWindow.pending.front();
    showWindow.pending.pop_front();
    return true;
}
