// The main window's place and size in the settings.
#include "app/main_window_layout.h"

#include "app/main_window.h"
#include "config/config_store.h"
#include "config/user_config.h"

namespace {

constexpr int32_t kNotSet = -9999;

bool CurrentRect(T_MainWindow& form, T_WindowPosition* rect)
{
    if (!form.Hooks.GetWindowRect) return false;
    *rect = T_WindowPosition{};
    form.Hooks.GetWindowRect(&rect->Left, &rect->Top, &rect->Width, &rect->Height);
    return true;
}

}  // namespace

void SaveMainWindowLayout(T_MainWindow& form)
{
    T_WindowPosition current;
    if (!CurrentRect(form, &current)) return;
    T_WindowPosition& stored = UConfig.MainWindow;
    stored.Left = current.Left;
    stored.Top = current.Top;
    stored.Width = current.Width;
    stored.Height = current.Height;
}

void RestoreMainWindowLayout(T_MainWindow& form)
{
    T_WindowPosition current;
    if (!CurrentRect(form, &current) || !form.Hooks.SetWindowRect) return;
    T_WindowPosition& stored = UConfig.MainWindow;
    if (stored.Left == kNotSet) stored.Left = current.Left;
    if (stored.Top == kNotSet) stored.Top = current.Top;
    if (stored.Width == kNotSet) stored.Width = current.Width;
    if (stored.Height == kNotSet) stored.Height = current.Height;
    CFG_ClampWindowRect(&stored.Left, &stored.Top, &stored.Width, &stored.Height, &current);
    form.Hooks.SetWindowRect(stored.Left, stored.Top, stored.Width, stored.Height);
}
