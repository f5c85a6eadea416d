// What the loader stand-in records of each environment request, and its
// control function (found with GetProcAddress in the loaded stand-in).
#pragma once

#include <windows.h>

#include <string>

struct LoaderStubRecord {
    int creations = 0;
    bool browser_folder_given = false;
    bool user_data_folder_given = false;
    std::wstring user_data_folder;
    bool options_given = false;
    bool arguments_given = false;
    std::wstring arguments;
    bool language_given = false;
    std::wstring language;
};

// Sets the runtime test's result and version text (null: none) and the
// environment request's result and object; returns the record.
using LoaderStubControl = LoaderStubRecord* (*)(HRESULT version, const wchar_t* text, HRESULT environment,
                                                IUnknown* made);
inline constexpr const char* LOADER_STUB_CONTROL = "loader_stub_control";
