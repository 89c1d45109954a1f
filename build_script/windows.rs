//! What only a Windows host needs of the build script: the search for
//! cl.exe, its flags, its librarian, and the static C++ runtime of MinGW
//! (why it is a module of its own: at its `cfg` gate in `build.rs`).

use super::{command, install_hint, is_wrapper, joined, keep, Env};
use std::env;
use std::path::{Path, PathBuf};
use std::process::{Command, Stdio};

/// Optimization of MSVC-style compilers, which have no level between none
/// and all of them: `/O1` is the smaller of the full levels.
const CL_OPT_FLAGS: &[&str] = &["/O1"];

/// Finds cl.exe for an MSVC host with no compiler set: on `PATH`, then in
/// `VCToolsInstallDir` (what a Developer Command Prompt sets), then in the
/// default MSVC tools of the newest Visual Studio with the C++ tools that
/// `vswhere.exe` reports, at its fixed place under `ProgramFiles(x86)` (or
/// `ProgramFiles`). The error lists every place tried.
pub(crate) fn find_msvc(host: &str, env: Env) -> Result<&'static str, &'static str> {
    match find(host, env) {
        Ok(cl) => Ok(keep(cl.display().to_string())),
        Err(e) => Err(keep(e)),
    }
}

fn find(host: &str, env: Env) -> Result<PathBuf, String> {
    let mut tried = vec![format!("CXX_{}, HOST_CXX and CXX: not set", host)];
    let path = env("PATH").unwrap_or_default();
    if let Some(cl) = env::split_paths(&path).map(|d| d.join("cl.exe")).find(|p| p.is_file()) {
        return Ok(cl);
    }
    tried.push("cl.exe on PATH: not there".to_string());

    match env("VCToolsInstallDir") {
        Some(dir) => match cl_in_tools(Path::new(&dir), host) {
            Some(cl) => return Ok(cl),
            None => tried.push(format!("VCToolsInstallDir ({}): no cl.exe for {} under it", dir, host)),
        },
        None => tried.push("VCToolsInstallDir: not set".to_string()),
    }

    match from_vswhere(host, env) {
        Ok(cl) => Ok(cl),
        Err(why) => {
            tried.push(why);
            Err(format!("no C++ compiler found for {}; tried:\n  - {}\n  {}", host, tried.join("\n  - "), install_hint(host)))
        }
    }
}

/// cl.exe in the default MSVC tools of the newest Visual Studio with the
/// C++ tools for the host that `vswhere.exe` reports; else what is missing.
fn from_vswhere(host: &str, env: Env) -> Result<PathBuf, String> {
    let component = if host.starts_with("aarch64") {
        "Microsoft.VisualStudio.Component.VC.Tools.ARM64"
    } else {
        "Microsoft.VisualStudio.Component.VC.Tools.x86.x64"
    };
    let roots: Vec<String> = ["ProgramFiles(x86)", "ProgramFiles"].iter().filter_map(|v| env(v)).collect();
    let vswhere = roots
        .iter()
        .map(|r| Path::new(r).join("Microsoft Visual Studio/Installer/vswhere.exe"))
        .find(|p| p.is_file());
    let vswhere = match vswhere {
        None if roots.is_empty() => return Err("vswhere.exe: ProgramFiles(x86) and ProgramFiles are not set".to_string()),
        None => return Err(format!("vswhere.exe: not under {}", roots.join(" or "))),
        Some(vswhere) => vswhere,
    };
    let out = Command::new(&vswhere)
        .args(["-latest", "-products", "*", "-requires", component, "-property", "installationPath", "-utf8", "-nologo"])
        .stdin(Stdio::null())
        .stderr(Stdio::null())
        .output();
    let install = out.ok().filter(|o| o.status.success()).and_then(|o| {
        let text = String::from_utf8_lossy(&o.stdout).into_owned();
        text.lines().map(str::trim).find(|l| !l.is_empty()).map(PathBuf::from)
    });
    let install = install.ok_or_else(|| format!("{}: no Visual Studio with the C++ tools ({})", vswhere.display(), component))?;
    let file = install.join("VC/Auxiliary/Build/Microsoft.VCToolsVersion.default.txt");
    let version = std::fs::read_to_string(&file).map(|v| v.trim().to_string()).unwrap_or_default();
    if version.is_empty() {
        return Err(format!("{}: cannot read {}", vswhere.display(), file.display()));
    }
    let tools = install.join("VC/Tools/MSVC").join(&version);
    cl_in_tools(&tools, host).ok_or_else(|| format!("{}: no cl.exe for {} under {}", vswhere.display(), host, tools.display()))
}

/// cl.exe for the host under an MSVC tools directory
/// (`VC/Tools/MSVC/<version>`).
fn cl_in_tools(tools: &Path, host: &str) -> Option<PathBuf> {
    msvc_bin_dirs(host).iter().map(|d| tools.join(d).join("cl.exe")).find(|p| p.is_file())
}

/// The folders under an MSVC tools directory whose `cl.exe` builds for the
/// host's architecture, best first.
fn msvc_bin_dirs(host: &str) -> &'static [&'static str] {
    match host.split('-').next().unwrap_or("") {
        "i586" | "i686" => &["bin/Hostx86/x86", "bin/Hostx64/x86"],
        "aarch64" => &["bin/Hostarm64/arm64", "bin/Hostx64/arm64"],
        _ => &["bin/Hostx64/x64", "bin/Hostx86/x64"],
    }
}

/// Appends cl.exe's flags, without the include folder, to `flags`.
pub(crate) fn msvc_flags(cross: bool, env: Env, flags: &mut Vec<&'static str>) {
    // The C runtime that rustc links: the static one when the plug-in is
    // built with `crt-static`. Outside a cross build the target's features
    // are the host's; a build script run for another target describes that
    // target, and the plug-in keeps rustc's default.
    let features = if cross { String::new() } else { env("CARGO_CFG_TARGET_FEATURE").unwrap_or_default() };
    let crt = if features.split(',').any(|f| f == "crt-static") { "/MT" } else { "/MD" };
    flags.extend_from_slice(&["/nologo", "/std:c++20", "/EHsc", "/utf-8", crt]);
    flags.extend_from_slice(CL_OPT_FLAGS);
}

/// The librarian of an MSVC compiler's kit: lib.exe beside cl.exe,
/// llvm-lib beside clang-cl, else the one on `PATH`.
pub(crate) fn librarian(cxx: &[&str]) -> &'static str {
    let compiler = unwrapped(cxx)[0];
    // clang-cl, whatever its folder (either separator) and case.
    let name = compiler.rsplit(|c| c == '/' || c == '\\').next().unwrap_or("");
    let lib = if name.to_ascii_lowercase().contains("clang") { "llvm-lib" } else { "lib" };
    if let Some(dir) = Path::new(compiler).parent() {
        for file in [format!("{}.exe", lib), lib.to_string()] {
            if !dir.as_os_str().is_empty() && dir.join(&file).is_file() {
                return keep(dir.join(file).display().to_string());
            }
        }
    }
    lib
}

/// What links the C++ runtime `name` statically, as on a `*-windows-gnu`
/// host: its folder (where the compiler has it: the linker that rustc runs
/// does not search there for static libraries), the library, and libgcc,
/// appended to `lines`.
pub(crate) fn static_runtime(host: &str, cxx: &[&str], name: &str, env: Env, lines: &mut Vec<&'static str>) -> Result<(), &'static str> {
    let file = format!("lib{}.a", name);
    let bare = unwrapped(cxx);
    let found = command(bare, &[&format!("-print-file-name={}", file)], "", env).output();
    let path = found.ok().filter(|o| o.status.success()).map(|o| String::from_utf8_lossy(&o.stdout).trim().to_string());
    match path.as_ref().map(Path::new).and_then(Path::parent) {
        Some(dir) if !dir.as_os_str().is_empty() => {
            lines.push(keep(format!("rustc-link-search=native={}", dir.display())));
            lines.push(keep(format!("rustc-link-lib=static={}", name)));
            lines.push("rustc-link-arg=-static-libgcc");
            Ok(())
        }
        _ => Err(keep(format!(
            "`{} -print-file-name={}` does not find the library, which the plug-in links statically on {}; \
             point CXX at a compiler whose toolchain has it",
            joined(bare),
            file,
            host
        ))),
    }
}

/// The compiler command without the wrapper in front of it.
fn unwrapped<'a>(cxx: &'a [&'a str]) -> &'a [&'a str] {
    let start = if cxx.len() > 1 && is_wrapper(cxx[0]) { 1 } else { 0 };
    &cxx[start..]
}
