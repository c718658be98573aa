#include "field_report.h"

namespace print_core {

// Each line stands alone: a value that cannot be read says so and the others still come.
//  - LanguageMode: about_Language_Modes (FullLanguage, ConstrainedLanguage, ...).
//  - Windows: Win32_OperatingSystem's Caption, Version, BuildNumber, OSLanguage (an LCID).
//  - Languages: Get-WinSystemLocale (the system locale, "language for non-Unicode programs"),
//    Get-Culture (formats), Get-UICulture (the display language of this user).
//  - Code pages: ACP and OEMCP under HKLM\SYSTEM\CurrentControlSet\Control\Nls\CodePage.
const std::string ENVIRONMENT_PS = R"PS(
function Say($name, $value) { Write-Output ($name + ': ' + $value) }
Say 'LanguageMode' $ExecutionContext.SessionState.LanguageMode
try { Say 'PSVersion' $PSVersionTable.PSVersion } catch { Say 'PSVersion' ('(' + $_ + ')') }
try { Say 'PSEdition' $PSVersionTable.PSEdition } catch { Say 'PSEdition' ('(' + $_ + ')') }
try {
  $os = Get-CimInstance -ClassName Win32_OperatingSystem -ErrorAction Stop
  Say 'Windows' $os.Caption
  Say 'WindowsVersion' $os.Version
  Say 'WindowsBuild' $os.BuildNumber
  Say 'OSLanguage' $os.OSLanguage
} catch { Say 'Windows' ('(' + $_ + ')') }
try { Say 'SystemLocale' (Get-WinSystemLocale).Name } catch { Say 'SystemLocale' ('(' + $_ + ')') }
try { Say 'Culture' (Get-Culture).Name } catch { Say 'Culture' ('(' + $_ + ')') }
try { Say 'UICulture' (Get-UICulture).Name } catch { Say 'UICulture' ('(' + $_ + ')') }
try {
  $cp = Get-ItemProperty -Path 'HKLM:\SYSTEM\CurrentControlSet\Control\Nls\CodePage' -ErrorAction Stop
  Say 'ACP' $cp.ACP
  Say 'OEMCP' $cp.OEMCP
} catch { Say 'ACP' ('(' + $_ + ')') }
Say 'UserName' $env:USERNAME
Say 'UserDomain' $env:USERDOMAIN
)PS";

}  // namespace print_core
