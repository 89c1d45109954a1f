//! Compiles the C++ core into a static library linked into the plug-in.
//!
//! A proc macro runs on the host, so the toolchain is the host's: GNU-style
//! compilers (g++, clang++, MinGW g++) everywhere except on `*-windows-msvc`
//! hosts, which take MSVC-style ones (cl.exe, clang-cl). The variables that
//! choose the compiler, its flags, the archiver and the C++ runtime, and how
//! the MSVC compiler is found without them, are listed in the crate
//! documentation's "Building" section (`src/docs.md`).
//!
//! Everything but running the tools is a function of an environment lookup,
//! so that `tests/build_script.rs` can drive it with a made-up one (the
//! `pub(crate)` items are what it calls).
//!
//! A build script runs on the host it was compiled for, so what only a
//! Windows host needs (cl.exe's flags and the search for it, lib.exe, the
//! static runtime of MinGW) is compiled only into a script built for Windows,
//! and into the tests, which stand in for such hosts: this script is compiled
//! on every clean build of a user's crate, and it compiles faster without.

use std::env;
use std::path::{Path, PathBuf};
use std::process::{exit, Child, Command, Stdio};

/// The core is every C++ file in the folders directly under `src/`, one
/// folder a stage (CMakeLists.txt and bench/tu_cost.py take the same rule),
/// so that a folder added or renamed needs no edit here.
const SOURCE_ROOT: &str = "src";
/// Optimization of GNU-style compilers (CMakeLists.txt reads this line for
/// the benchmark's copy of the core).
const OPT_FLAGS: &[&str] = &["-Og"];
/// Optimization of MSVC-style compilers, which have no level between none
/// and all of them: `/O1` is the smaller of the full levels.
#[cfg(any(windows, test))]
const CL_OPT_FLAGS: &[&str] = &["/O1"];
/// The core is compiled as this many unity translation units (no more than
/// cargo gives the build jobs), each `#include`-ing a share of the sources
/// above (dealt out by size, see `unity_units`), compiled in parallel.
/// Every unit parses the core's headers and generates the code of the
/// templates and inline functions it uses again: in compiler instructions,
/// two units cost a tenth more than one and three a fifth more, while the
/// slowest of three takes less than half of one unit's time. A unit per
/// file would cost nearly twice as much as one unit.
const UNITY_UNITS: usize = 3;
/// Programs that run the compiler named by their first argument.
const WRAPPERS: &[&str] = &["ccache", "sccache", "distcc", "cachepot", "buildcache"];

/// A lookup of environment variables: the process's own in a build, a map in
/// the tests.
pub(crate) type Env<'a> = &'a dyn Fn(&str) -> Option<String>;

fn main() {
    match build(&|name: &str| env::var(name).ok()) {
        Ok(lines) => {
            for line in lines {
                println!("cargo:{}", line);
            }
        }
        Err(msg) => {
            eprintln!("error: quillmark: {}", msg);
            exit(1)
        }
    }
}

/// Compiles and archives the core; returns the instructions for cargo
/// (without their `cargo:` prefix).
pub(crate) fn build(env: Env) -> Result<Vec<String>, String> {
    let host = env("HOST").unwrap_or_default();
    let cross = env("TARGET").map_or(false, |t| t != host);
    let out_dir = PathBuf::from(env("OUT_DIR").ok_or("OUT_DIR is not set (cargo sets it)")?);
    let root = PathBuf::from(env("CARGO_MANIFEST_DIR").ok_or("CARGO_MANIFEST_DIR is not set (cargo sets it)")?);
    let msvc = is_msvc(&host);

    let cxx = compiler(&host, cross, env)?;
    let flags = compile_flags(&host, cross, env, &root.join("src"));
    let ar = archiver(&host, cross, env, &cxx, &flags);

    let mut lines = vec!["rerun-if-changed=build.rs".to_string()];
    let mut sources = Vec::new();
    let src = root.join(SOURCE_ROOT);
    lines.push(format!("rerun-if-changed={}", src.display()));
    for dir in sorted_entries(&src)?.into_iter().filter(|p| p.is_dir()) {
        let mut cpp = false;
        for path in sorted_entries(&dir)? {
            let ext = path.extension().and_then(|e| e.to_str());
            if ext == Some("cpp") || ext == Some("h") {
                lines.push(format!("rerun-if-changed={}", path.display()));
                cpp = true;
            }
            if ext == Some("cpp") {
                sources.push(path);
            }
        }
        if cpp {
            lines.push(format!("rerun-if-changed={}", dir.display()));
        }
    }

    let jobs = env("NUM_JOBS")
        .and_then(|n| n.parse::<usize>().ok())
        .unwrap_or_else(|| std::thread::available_parallelism().map(|n| n.get()).unwrap_or(1))
        .max(1);

    // With one job slot a second unit would only parse the headers again.
    let units = unity_units(&root.join("src"), &sources, UNITY_UNITS.min(jobs), &out_dir)?;

    // Compile the translation units in parallel, `jobs` at a time. The
    // compiler runs in OUT_DIR and is given the unit and object by their
    // bare names, so that a compiler cache (ccache, sccache) sees the same
    // command and preprocessed text whatever the target directory.
    let obj_ext = if msvc { "obj" } else { "o" };
    let mut objects = Vec::new();
    let mut running: Vec<(Child, String)> = Vec::new();
    for unit in &units {
        let obj = format!("{}.{}", unit.strip_suffix(".cpp").unwrap_or(unit), obj_ext);
        let mut args = flags.clone();
        if msvc {
            args.extend(strings(&["/c", unit, &format!("/Fo{}", obj)]));
        } else {
            args.extend(strings(&["-c", unit, "-o", &obj]));
        }
        let shown = format!("{} {} (in {})", joined(&cxx), joined(&args), out_dir.display());
        let child = tool(&cxx[0], env)
            .args(&cxx[1..])
            .args(&args)
            .current_dir(&out_dir)
            .stdin(Stdio::null())
            .spawn()
            .map_err(|e| {
                format!(
                    "cannot run the C++ compiler `{}` ({}).\n  command: {}\n  quillmark needs a C++20 compiler; {}",
                    cxx[0],
                    e,
                    shown,
                    install_hint(&host)
                )
            })?;
        running.push((child, shown));
        if running.len() >= jobs {
            wait_first(&mut running)?;
        }
        objects.push(obj);
    }
    while !running.is_empty() {
        wait_first(&mut running)?;
    }

    let lib = if msvc { "quillmark_core.lib" } else { "libquillmark_core.a" };
    archive(&ar, lib, &objects, &out_dir, env)?;

    lines.push(format!("rustc-link-search=native={}", out_dir.display()));
    lines.push("rustc-link-lib=static=quillmark_core".to_string());
    let mut words = cxx.clone();
    words.extend_from_slice(&flags);
    if let Some(rt) = cxx_runtime(&host, env, &words) {
        if rt.statically {
            lines.extend(static_runtime(&host, &cxx, &rt.name, env)?);
        } else {
            lines.push(format!("rustc-link-lib=dylib={}", rt.name));
        }
    }
    for var in ["CXX", "CXXFLAGS", "AR", "CXXSTDLIB"] {
        for name in host_var_names(&host, var, false) {
            lines.push(format!("rerun-if-env-changed={}", name));
        }
    }
    if msvc {
        lines.push("rerun-if-env-changed=VCToolsInstallDir".to_string());
    }
    Ok(lines)
}

/// What links the C++ runtime `name` statically, as on a `*-windows-gnu`
/// host: its folder (where the compiler has it: the linker that rustc runs
/// does not search there for static libraries), the library, and libgcc.
#[cfg(any(windows, test))]
fn static_runtime(host: &str, cxx: &[String], name: &str, env: Env) -> Result<Vec<String>, String> {
    let file = format!("lib{}.a", name);
    let bare = unwrapped(cxx);
    let found = tool(&bare[0], env).args(&bare[1..]).arg(format!("-print-file-name={}", file)).output();
    let path = found.ok().filter(|o| o.status.success()).map(|o| String::from_utf8_lossy(&o.stdout).trim().to_string());
    match path.as_ref().map(Path::new).and_then(Path::parent) {
        Some(dir) if !dir.as_os_str().is_empty() => Ok(vec![
            format!("rustc-link-search=native={}", dir.display()),
            format!("rustc-link-lib=static={}", name),
            "rustc-link-arg=-static-libgcc".to_string(),
        ]),
        _ => Err(format!(
            "`{} -print-file-name={}` does not find the library, which the plug-in links statically on {}; \
             point CXX at a compiler whose toolchain has it",
            joined(bare),
            file,
            host
        )),
    }
}

#[cfg(not(any(windows, test)))]
fn static_runtime(host: &str, _cxx: &[String], name: &str, _env: Env) -> Result<Vec<String>, String> {
    Err(format!("lib{} is linked statically only on a Windows host, not on {}", name, host))
}

fn is_msvc(host: &str) -> bool {
    host.ends_with("-windows-msvc")
}

/// The names of the host's setting of `var`, in order: `VAR_<host>`,
/// `VAR_<host with _>`, `HOST_VAR`, then `VAR` unless cross-compiling.
fn host_var_names(host: &str, var: &str, cross: bool) -> Vec<String> {
    let mut names = vec![format!("{}_{}", var, host), format!("{}_{}", var, swap(host, '-', '_')), format!("HOST_{}", var)];
    if !cross {
        names.push(var.to_string());
    }
    names
}

/// The host's setting of `var`; empty settings count as unset.
fn host_var(host: &str, var: &str, cross: bool, env: Env) -> Option<String> {
    host_var_names(host, var, cross).iter().find_map(|n| env(n).filter(|v| !v.trim().is_empty()))
}

/// A tool setting as a command: a value that names an existing file is the
/// program (paths with spaces); otherwise its words, as in `ccache g++`.
fn command_words(value: &str) -> Vec<String> {
    if Path::new(value).is_file() {
        vec![value.to_string()]
    } else {
        words(value)
    }
}

fn words(text: &str) -> Vec<String> {
    text.split_whitespace().map(String::from).collect()
}

/// Whether `needle` stands in `text` (a byte search: the build script is
/// compiled on every clean build, and the standard substring search is a lot
/// of code for these few short names).
fn has(text: &str, needle: &str) -> bool {
    needle.is_empty() || text.as_bytes().windows(needle.len()).any(|w| w == needle.as_bytes())
}

/// `text` with every `from` replaced by `to`.
fn swap(text: &str, from: char, to: char) -> String {
    text.chars().map(|c| if c == from { to } else { c }).collect()
}

/// The words of a command, with a space between them.
fn joined(words: &[String]) -> String {
    let mut text = String::new();
    for word in words {
        if !text.is_empty() {
            text.push(' ');
        }
        text.push_str(word);
    }
    text
}

/// The entries of a folder, sorted by path.
fn sorted_entries(dir: &Path) -> Result<Vec<PathBuf>, String> {
    let mut entries: Vec<PathBuf> = std::fs::read_dir(dir)
        .map_err(|e| format!("cannot read the core's sources in {}: {}", dir.display(), e))?
        .filter_map(|e| e.ok().map(|e| e.path()))
        .collect();
    sort_paths(&mut entries);
    Ok(entries)
}

/// Sorts a folder's few entries by name (an insertion sort: the standard
/// sorts are a lot of code to compile for a dozen names).
fn sort_paths(paths: &mut [PathBuf]) {
    for i in 1..paths.len() {
        let mut j = i;
        while j > 0 && paths[j - 1] > paths[j] {
            paths.swap(j - 1, j);
            j -= 1;
        }
    }
}

fn strings(items: &[&str]) -> Vec<String> {
    items.iter().map(|s| s.to_string()).collect()
}

/// The file name of a program without its folder and `.exe`, in lower case.
fn program_name(program: &str) -> String {
    let name = program.rsplit(&['/', '\\'][..]).next().unwrap_or(program).to_ascii_lowercase();
    name.strip_suffix(".exe").map(String::from).unwrap_or(name)
}

fn is_wrapper(program: &str) -> bool {
    WRAPPERS.contains(&program_name(program).as_str())
}

/// The compiler command without the wrapper in front of it.
#[cfg(any(windows, test))]
fn unwrapped(cxx: &[String]) -> &[String] {
    let start = if cxx.len() > 1 && is_wrapper(&cxx[0]) { 1 } else { 0 };
    &cxx[start..]
}

/// The command that compiles: the host's `CXX` setting (split into words),
/// else on MSVC hosts the compiler `find_msvc` finds, else `c++`. When cargo
/// runs rustc through sccache (`RUSTC_WRAPPER`), the compiler runs through it
/// too, unless the setting already names a wrapper.
pub(crate) fn compiler(host: &str, cross: bool, env: Env) -> Result<Vec<String>, String> {
    let mut words = match host_var(host, "CXX", cross, env) {
        Some(value) => command_words(&value),
        None if is_msvc(host) => vec![find_msvc(host, env)?.display().to_string()],
        None => vec!["c++".to_string()],
    };
    if let Some(wrapper) = env("RUSTC_WRAPPER").filter(|w| program_name(w) == "sccache") {
        if !is_wrapper(&words[0]) {
            words.insert(0, wrapper);
        }
    }
    Ok(words)
}

/// The folders under an MSVC tools directory (`VC/Tools/MSVC/<version>`)
/// whose `cl.exe` builds for the host's architecture, best first.
#[cfg(any(windows, test))]
fn msvc_bin_dirs(host: &str) -> &'static [&'static str] {
    match host.split('-').next().unwrap_or("") {
        "i586" | "i686" => &["bin/Hostx86/x86", "bin/Hostx64/x86"],
        "aarch64" => &["bin/Hostarm64/arm64", "bin/Hostx64/arm64"],
        _ => &["bin/Hostx64/x64", "bin/Hostx86/x64"],
    }
}

#[cfg(any(windows, test))]
fn cl_in_tools(tools: &Path, host: &str) -> Option<PathBuf> {
    msvc_bin_dirs(host).iter().map(|d| tools.join(d).join("cl.exe")).find(|p| p.is_file())
}

/// Finds cl.exe for an MSVC host with no compiler set: on `PATH`, then in
/// `VCToolsInstallDir` (what a Developer Command Prompt sets), then in the
/// default MSVC tools of the newest Visual Studio with the C++ tools that
/// `vswhere.exe` reports, at its fixed place under `ProgramFiles(x86)` (or
/// `ProgramFiles`).
#[cfg(any(windows, test))]
fn find_msvc(host: &str, env: Env) -> Result<PathBuf, String> {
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
    match vswhere {
        None if roots.is_empty() => tried.push("vswhere.exe: ProgramFiles(x86) and ProgramFiles are not set".to_string()),
        None => tried.push(format!("vswhere.exe: not under {}", roots.join(" or "))),
        Some(vswhere) => {
            let out = Command::new(&vswhere)
                .args(["-latest", "-products", "*", "-requires", component, "-property", "installationPath", "-utf8", "-nologo"])
                .stdin(Stdio::null())
                .stderr(Stdio::null())
                .output();
            let install = out.ok().filter(|o| o.status.success()).and_then(|o| {
                let text = String::from_utf8_lossy(&o.stdout).into_owned();
                text.lines().map(str::trim).find(|l| !l.is_empty()).map(PathBuf::from)
            });
            match install {
                None => tried.push(format!("{}: no Visual Studio with the C++ tools ({})", vswhere.display(), component)),
                Some(install) => {
                    let file = install.join("VC/Auxiliary/Build/Microsoft.VCToolsVersion.default.txt");
                    let version = std::fs::read_to_string(&file).map(|v| v.trim().to_string()).unwrap_or_default();
                    let tools = install.join("VC/Tools/MSVC").join(&version);
                    if version.is_empty() {
                        tried.push(format!("{}: cannot read {}", vswhere.display(), file.display()));
                    } else if let Some(cl) = cl_in_tools(&tools, host) {
                        return Ok(cl);
                    } else {
                        tried.push(format!("{}: no cl.exe for {} under {}", vswhere.display(), host, tools.display()));
                    }
                }
            }
        }
    }
    Err(format!(
        "no C++ compiler found for {}; tried:\n  - {}\n  {}",
        host,
        tried.join("\n  - "),
        install_hint(host)
    ))
}

#[cfg(not(any(windows, test)))]
fn find_msvc(host: &str, _env: Env) -> Result<PathBuf, String> {
    Err(format!("no C++ compiler set for {} (and no Visual Studio to look in): {}", host, install_hint(host)))
}

fn install_hint(host: &str) -> String {
    if is_msvc(host) {
        "install Visual Studio or its Build Tools with the C++ workload (\"Desktop development with C++\"), \
         build from a Developer Command Prompt, or point CXX at cl.exe or clang-cl (e.g. CXX=clang-cl AR=llvm-lib)"
            .to_string()
    } else {
        format!("install one (g++ or clang++) or point CXX (or CXX_{}/HOST_CXX) at it, e.g. CXX=clang++", host)
    }
}

/// Our flags, then the host's `CXXFLAGS` setting.
fn compile_flags(host: &str, cross: bool, env: Env, include: &Path) -> Vec<String> {
    let mut flags = match msvc_flags(host, cross, env) {
        Some(flags) => flags,
        None => {
            let mut flags = vec!["-std=c++20".to_string()];
            let windows = has(host, "-windows");
            if !windows {
                flags.push("-fPIC".to_string());
            }
            flags.push("-fvisibility=hidden".to_string());
            // Calls through the PLT are an ELF matter.
            if !windows && !has(host, "-apple-") {
                flags.push("-fno-plt".to_string());
            }
            flags.extend(strings(OPT_FLAGS));
            flags
        }
    };
    flags.push(format!("{}{}", if is_msvc(host) { "/I" } else { "-I" }, include.display()));
    flags.extend(words(&host_var(host, "CXXFLAGS", cross, env).unwrap_or_default()));
    flags
}

/// cl.exe's flags on an MSVC host, without the include folder.
#[cfg(any(windows, test))]
fn msvc_flags(host: &str, cross: bool, env: Env) -> Option<Vec<String>> {
    if !is_msvc(host) {
        return None;
    }
    // The C runtime that rustc links: the static one when the plug-in is
    // built with `crt-static`. Outside a cross build the target's features
    // are the host's; a build script run for another target describes that
    // target, and the plug-in keeps rustc's default.
    let features = if cross { String::new() } else { env("CARGO_CFG_TARGET_FEATURE").unwrap_or_default() };
    let crt = if features.split(',').any(|f| f == "crt-static") { "/MT" } else { "/MD" };
    let mut flags = strings(&["/nologo", "/std:c++20", "/EHsc", "/utf-8", crt]);
    flags.extend(strings(CL_OPT_FLAGS));
    Some(flags)
}

#[cfg(not(any(windows, test)))]
fn msvc_flags(_host: &str, _cross: bool, _env: Env) -> Option<Vec<String>> {
    None
}

/// The archivers to try, in order: the host's `AR` setting, else on MSVC
/// hosts the librarian of the compiler's kit (lib.exe beside cl.exe,
/// llvm-lib beside clang-cl), else `gcc-ar` and then `ar`.
///
/// GNU ar, asked for a symbol index, loads every linker plugin installed
/// (each LLVM's gold plugin brings the whole of its LLVM library, some tens
/// of milliseconds apiece), while gcc-ar names GCC's own plugin and no other:
/// the same archive, without that wait at the end of every clean build. The
/// objects only carry bitcode with `-flto`, which may be clang's: then `ar`,
/// which knows every plugin. Apple's linker reads only the index its own ar
/// writes: `ar` there.
fn archiver(host: &str, cross: bool, env: Env, cxx: &[String], flags: &[String]) -> Vec<Vec<String>> {
    if let Some(value) = host_var(host, "AR", cross, env) {
        return vec![command_words(&value)];
    }
    if is_msvc(host) {
        return vec![msvc_librarian(cxx)];
    }
    let mut all = vec![vec!["ar".to_string()]];
    if !has(host, "-apple-") && !cxx.iter().chain(flags).any(|f| f.starts_with("-flto")) {
        all.insert(0, vec!["gcc-ar".to_string()]);
    }
    all
}

/// Archives `objects` (in `out_dir`) into `lib` with the first archiver of
/// `ars` that can be run and succeeds; else the last one's failure.
fn archive(ars: &[Vec<String>], lib: &str, objects: &[String], out_dir: &Path, env: Env) -> Result<(), String> {
    let mut failure = String::new();
    for ar in ars {
        // ar adds to an archive that is there: start from none.
        let _ = std::fs::remove_file(out_dir.join(lib));
        let mut args = archive_args(&ar[0], lib);
        args.extend_from_slice(objects);
        let shown = format!("{} {} (in {})", joined(ar), joined(&args), out_dir.display());
        failure = match tool(&ar[0], env).args(&ar[1..]).args(&args).current_dir(out_dir).stdin(Stdio::null()).status() {
            Ok(s) if s.success() => return Ok(()),
            Ok(s) => format!("the archiver failed ({}).\n  command: {}\n  point AR at a working one", s, shown),
            Err(e) => {
                let example = if lib.ends_with(".lib") { "AR=llvm-lib" } else { "AR=llvm-ar" };
                format!("cannot run the archiver `{}` ({}).\n  command: {}\n  point AR at one, e.g. {}", ar[0], e, shown, example)
            }
        };
    }
    Err(failure)
}

/// A command that runs `program`, found on the `PATH` of `env` (the
/// process's own in a build; the tests' made-up one).
fn tool(program: &str, env: Env) -> Command {
    let mut command = Command::new(program);
    if let Some(path) = env("PATH") {
        command.env("PATH", path);
    }
    command
}

/// The librarian of an MSVC compiler's kit.
#[cfg(any(windows, test))]
fn msvc_librarian(cxx: &[String]) -> Vec<String> {
    let compiler = unwrapped(cxx)[0].as_str();
    let lib = if has(&program_name(compiler), "clang") { "llvm-lib" } else { "lib" };
    if let Some(dir) = Path::new(compiler).parent() {
        for file in [format!("{}.exe", lib), lib.to_string()] {
            if !dir.as_os_str().is_empty() && dir.join(&file).is_file() {
                return vec![dir.join(file).display().to_string()];
            }
        }
    }
    vec![lib.to_string()]
}

#[cfg(not(any(windows, test)))]
fn msvc_librarian(_cxx: &[String]) -> Vec<String> {
    vec!["lib".to_string()]
}

/// The archiver's arguments that make `lib` (then the objects follow):
/// lib.exe's options for lib.exe and llvm-lib, ar's for the others.
fn archive_args(archiver: &str, lib: &str) -> Vec<String> {
    let name = program_name(archiver);
    if name == "lib" || name == "llvm-lib" {
        strings(&["/NOLOGO", &format!("/OUT:{}", lib)])
    } else {
        strings(&["crs", lib])
    }
}

/// A C++ runtime library to link.
#[cfg_attr(test, derive(Debug, PartialEq))]
pub(crate) struct Runtime {
    pub(crate) name: String,
    pub(crate) statically: bool,
}

/// The C++ runtime the plug-in links, from what the compiler uses: the host's
/// `CXXSTDLIB` setting if there is one (`CXXSTDLIB` itself in cross builds
/// too); none on MSVC hosts,
/// whose objects name their runtime to the linker themselves; else the last
/// `-stdlib=` among the compiler's words and flags, else the host's default:
/// libc++ on Apple and the BSDs that use it (`c++_shared` on Android),
/// libstdc++ elsewhere. On `*-windows-gnu` hosts it is linked statically, so
/// that the plug-in needs no MinGW DLL when rustc loads it.
pub(crate) fn cxx_runtime(host: &str, env: Env, words: &[String]) -> Option<Runtime> {
    let name = match host_var(host, "CXXSTDLIB", false, env) {
        Some(set) => set.trim().to_string(),
        None if is_msvc(host) => return None,
        None => match words.iter().rev().find_map(|w| w.strip_prefix("-stdlib=")) {
            Some("libc++") => "c++".to_string(),
            Some(_) => "stdc++".to_string(),
            None if has(host, "android") => "c++_shared".to_string(),
            None if has(host, "apple") || has(host, "freebsd") || has(host, "openbsd") => "c++".to_string(),
            None => "stdc++".to_string(),
        },
    };
    Some(Runtime { name, statically: host.ends_with("-windows-gnu") && cfg!(any(windows, test)) })
}

/// Writes the unity translation units into `out_dir` and returns their file
/// names there. Sources are included by their path under `src` (which is on
/// the include path), so diagnostics name the original files.
///
/// The files are dealt out by size, the largest first, each to the unit that
/// holds the fewest bytes so far, so that the units take about as long to
/// compile (the build waits for the slowest); each unit includes its files
/// in directory order.
///
/// The cargo build glues the core's files together into these units while
/// CMake compiles them one by one: a helper name (in an anonymous namespace
/// or `static`) must be unique across the whole core, or only CMake builds it.
fn unity_units(src_root: &Path, sources: &[PathBuf], count: usize, out_dir: &Path) -> Result<Vec<String>, String> {
    let count = count.clamp(1, sources.len().max(1));
    let sizes: Vec<u64> = sources.iter().map(|s| s.metadata().map(|m| m.len()).unwrap_or(0).max(1)).collect();
    // Plain loops: the script is compiled unoptimized on every clean build,
    // where each iterator adapter costs more to compile than these take to run.
    let mut unit_of = vec![usize::MAX; sources.len()];
    let mut bytes = vec![0u64; count];
    for _ in 0..sources.len() {
        let mut big = usize::MAX;
        for i in 0..sources.len() {
            if unit_of[i] == usize::MAX && (big == usize::MAX || sizes[i] > sizes[big]) {
                big = i;
            }
        }
        let mut unit = 0;
        for u in 1..count {
            if bytes[u] < bytes[unit] {
                unit = u;
            }
        }
        unit_of[big] = unit;
        bytes[unit] += sizes[big];
    }
    let mut units = Vec::new();
    for unit in 0..count {
        let mut text = String::new();
        for (i, src) in sources.iter().enumerate() {
            if unit_of[i] != unit {
                continue;
            }
            let rel = swap(&src.strip_prefix(src_root).unwrap_or(src).to_string_lossy(), '\\', '/');
            text.push_str(&format!("#include \"{}\"\n", rel));
        }
        let name = format!("quillmark_core_{}.cpp", unit);
        let path = out_dir.join(&name);
        std::fs::write(&path, &text).map_err(|e| format!("cannot write {}: {}", path.display(), e))?;
        units.push(name);
    }
    Ok(units)
}

fn wait_first(running: &mut Vec<(Child, String)>) -> Result<(), String> {
    let (mut child, shown) = running.remove(0);
    match child.wait() {
        Ok(s) if s.success() => Ok(()),
        Ok(s) => Err(format!(
            "the C++ compiler failed ({}).\n  command: {}\n  quillmark needs a C++20 compiler; point CXX at another one \
             if this one is too old",
            s, shown
        )),
        Err(e) => Err(format!("cannot wait for the C++ compiler ({}).\n  command: {}", e, shown)),
    }
}
