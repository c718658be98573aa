// Constrained Language Mode as Windows PowerShell 5.1 plays it on a PC under App Control
// (WDAC) or AppLocker script enforcement: which constructs of a script the mode refuses,
// and the error record PowerShell prints for each. The rules are the documented ones
// (about_Language_Modes, Windows PowerShell 5.1,
// learn.microsoft.com/powershell/module/microsoft.powershell.core/about/about_language_modes?view=powershell-5.1),
// read per construct, never from what the tool's own scripts happen to use:
//  - .NET methods only on the allowed types (ToString() on anything);
//  - property setting only on the core types (static properties too: the type is the target);
//  - New-Object only for allowed types (COM: Scripting.Dictionary, Scripting.FileSystemObject,
//    VBScript.RegExp);
//  - type conversion only to allowed types;
//  - Add-Type loads signed assemblies only, never code;
//  - property reading is not limited (PSLanguageMode.ConstrainedLanguage: "does not support
//    method invocation (except on those types), and does not support property setters
//    (except on those types)", learn.microsoft.com/dotnet/api/system.management.automation.pslanguagemode);
//  - [ordered]@{} may be written (it is syntax in 5.1, not a type), but OrderedDictionary is
//    not a core type, so its methods and its indexer setting are refused.
// The check reads the script's text, so a method called on an object whose type the text
// does not show is judged by its name: only the non-mutating methods of the allowed types
// pass (a `.Add(` on an unknown object is refused, since ArrayList's is).
// A block under `if ([string]$ExecutionContext.SessionState.LanguageMode -eq 'FullLanguage') { ... }`
// never runs in this mode; after `if (... -ne 'FullLanguage') { ... return }` nothing does.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace winsim {

enum class ClmConstruct {
    static_method,    // [IO.File]::WriteAllLines(...)
    static_setter,    // [Console]::OutputEncoding = ...
    instance_method,  // $s.Refresh()
    property_setter,  // $w.WorkOffline = $true
    index_setter,     // $ordered['key'] = ... on an [ordered] table
    conversion,       // [Collections.ArrayList]$x
    new_object,       // New-Object System.Collections.ArrayList
    add_type,         // Add-Type -TypeDefinition ...
};

struct ClmRefusal {
    ClmConstruct what = ClmConstruct::instance_method;
    std::string text;         // the construct as it stands in the script
    std::size_t offset = 0;   // byte offset in the script
};

// The constructs of `script` that Constrained Language Mode refuses, in script order.
std::vector<ClmRefusal> clm_refusals(std::string_view script);

// Is `type_name` ("string", "System.Globalization.CultureInfo", "int64[]", ...) one of the
// types the mode allows?
bool clm_allowed_type(std::string_view type_name);

// The error record Windows PowerShell 5.1 prints for the refusal (CRLF lines).
std::string clm_error_record(const std::string& script, const ClmRefusal& r);

const char* clm_construct_name(ClmConstruct c);

}  // namespace winsim
