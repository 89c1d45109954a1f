//! Compiles the C++ core into a static library linked into the plug-in.
//!
//! `build()` runs the pipeline in the order this file reads: the sources
//! (every C++ file in the folders under `src/`), the unity units that
//! include them, the compiler and its flags (`compiler()`; on MSVC hosts
//! without one set, the Visual Studio search, `windows::find_msvc`), the
//! compile with its check that the objects are the host's, the archive,
//! the link lines for cargo, and the C++ runtime. The string helpers come
//! last.
//!
//! A proc macro runs on the host, so the toolchain is the host's: GNU-style
//! compilers (g++, clang++, MinGW g++) everywhere except on `*-windows-msvc`
//! hosts, which take MSVC-style ones (cl.exe, clang-cl). The variables that
//! choose them are listed in the crate documentation's "Building" section
//! (`src/docs.md`); the reasons for the choices are given here.
//!
//! Everything but running the tools is a function of an environment lookup,
//! so that `tests/build_script.rs` can drive it with a made-up one (the
//! `pub(crate)` items are what it calls: `#[cfg(test)]` wrappers that hand
//! out `String`s).
//!
//! How it is written: rustc compiles this script unoptimized on every clean
//! build of a user's crate, and what it spends there is code generated, not
//! run. So its texts are `&'static str`s that live until it exits (`keep`:
//! a few kilobytes), which need no drop code and no unwinding paths to
//! drop them; paths are kept as text (`join`) rather than `PathBuf`s;
//! messages are put together from `&str` pieces (`cat`); every tool runs
//! through one builder (`command`); and the helpers are plain loops over
//! bytes: each generic instance, closure, iterator adapter and owned
//! temporary costs more to compile than these take to run on a few short
//! names (bench/RESULTS.md, "The build script's compile"). For the same
//! reason the standard library's values that own something are never
//! dropped: commands, children, files, folder listings and I/O errors are
//! `ManuallyDrop` (or `mem::forget`) from where they are made, and nothing
//! that could unwind runs while one is still to be dropped (a cleanup path
//! would drop it). Their drop code is the costliest the script would
//! compile: a `Command`'s alone, with the map of its environment, costs
//! rustc about twice as much as the rest of a script that runs one command,
//! and here it would free a few kilobytes of a process that exits right
//! after. Lists and texts are kept the same way (`list`, `string`, `keep`),
//! and `?` is written out (`ok!`).

use std::env;
use std::fmt::Display;
use std::mem::ManuallyDrop;
use std::path::Path;

/// `?` written out: each type it is used on would be two more generic
/// instances (`Try::branch`, `FromResidual`).
macro_rules! ok {
    ($result:expr) => {
        match $result {
            Ok(value) => value,
            Err(e) => return Err(e),
        }
    };
}

/// The platform's path separator, as text (`std::path::MAIN_SEPARATOR_STR`
/// is newer than the oldest Rust this script builds with).
const MAIN_SEPARATOR: &str = if cfg!(windows) { "\\" } else { "/" };
use std::process::{exit, Child, Command, Stdio};

// A build script runs on the host it was compiled for, so what only a
// Windows host needs is compiled only into a script built for Windows, and
// into the tests, which stand in for such hosts: this script is compiled on
// every clean build of a user's crate, and it compiles faster without.
// Elsewhere a stand-in answers for it, on paths that only a Windows host
// takes.
#[cfg(any(windows, test))]
#[path = "build_script/windows.rs"]
mod windows;
#[cfg(not(any(windows, test)))]
mod windows {
    use super::Env;

    const NOT_HERE: &str = "this build script was compiled for a host other than Windows";

    pub(crate) fn find_msvc(_host: &str, _env: Env) -> Result<&'static str, &'static str> {
        Err(NOT_HERE)
    }
    pub(crate) fn msvc_flags(_cross: bool, _env: Env, _flags: &mut Vec<&'static str>) {}
    pub(crate) fn librarian(_cxx: &[&str]) -> &'static str {
        "lib"
    }
    pub(crate) fn static_runtime(_host: &str, _cxx: &[&str], _name: &str, _env: Env, _lines: &mut Vec<&'static str>) -> Result<(), &'static str> {
        Err(NOT_HERE)
    }
}

/// The core is every C++ file in the folders directly under `src/`, one
/// folder a stage (CMakeLists.txt and bench/tu_cost.py take the same rule),
/// so that a folder added or renamed needs no edit here.
const SOURCE_ROOT: &str = "src";
/// Optimization of GNU-style compilers (CMakeLists.txt reads this line for
/// the benchmark's copy of the core).
const OPT_FLAGS: &[&str] = &["-Og"];
/// GCC's passes at `-Og` that cost the most compile time for the least
/// speed of the core, turned off when the compiler is GCC (clang refuses
/// these options). Measured on the core as one unit with GCC 12: 12 % fewer
/// compiler instructions (20 % with GCC 11), the core's own run 0.5 % longer,
/// the expansion pass 0.2 % (bench/RESULTS.md). The user's `CXXFLAGS` come
/// after them and can turn a pass on again. CMakeLists.txt reads this line
/// too.
const GCC_FLAGS: &[&str] = &[
    "-fno-guess-branch-probability",
    "-fno-forward-propagate",
    "-fno-reorder-blocks",
    "-fno-ipa-pure-const",
    "-fno-tree-ccp",
    "-fno-dce",
    "-fno-cprop-registers",
    "-fno-compare-elim",
    "-fno-combine-stack-adjustments",
];
/// The core is compiled as this many unity translation units (no more than
/// cargo gives the build jobs), each `#include`-ing a share of the sources
/// above (dealt out by size, see `unity_units`), compiled in parallel.
/// Every unit parses the core's headers and generates the code of the
/// templates and inline functions it uses again: in GCC's instructions,
/// three units cost 14 % more than one and six 30 % more, while the
/// slowest of six takes 26 % of one unit's (of three, 40 %). On a clean
/// build the core is the longest step, and every other waits for it, so the
/// wall time it saves is worth the CPU time (bench/RESULTS.md). A unit per
/// file would cost nearly twice as much as one unit.
const UNITY_UNITS: usize = 6;
/// Programs that run the compiler named by their first argument.
const WRAPPERS: &[&str] = &["ccache", "sccache", "distcc", "cachepot", "buildcache"];

/// A lookup of environment variables: the process's own in a build, a map in
/// the tests.
pub(crate) type Env<'a> = &'a dyn Fn(&str) -> Option<String>;

fn main() {
    match build_core(&|name: &str| match env::var(name) {
        Ok(value) => Some(value),
        Err(e) => {
            std::mem::forget(e);
            None
        }
    }) {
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

/// `build_core` as the tests take it.
#[cfg(test)]
#[allow(dead_code)]
pub(crate) fn build(env: Env) -> Result<Vec<String>, String> {
    match build_core(env) {
        Ok(lines) => Ok(lines.iter().map(|l| l.to_string()).collect()),
        Err(e) => Err(e.to_string()),
    }
}

/// Compiles and archives the core; returns the instructions for cargo
/// (without their `cargo:` prefix).
fn build_core(env: Env) -> Result<&'static [&'static str], &'static str> {
    let host = var(env, "HOST").unwrap_or("");
    let out_dir = ok!(cargo_var("OUT_DIR", env));
    let src = join(ok!(cargo_var("CARGO_MANIFEST_DIR", env)), SOURCE_ROOT);

    let lines = list();
    lines.push("rerun-if-changed=build.rs");
    let sources = ok!(sources(src, lines));
    let jobs = jobs(env);
    // With one job slot a second unit would only parse the headers again.
    let units = ok!(unity_units(sources, jobs, out_dir));
    let cross = match var(env, "TARGET") {
        Some(target) => target != host,
        None => false,
    };
    let run = Compile { host, msvc: is_msvc(host), cross, env, src, out_dir, units, jobs };
    let tc = ok!(compile_for_host(&run, true, lines));
    let lib = if run.msvc { "quillmark_core.lib" } else { "libquillmark_core.a" };
    ok!(archive(&run, &tc, lib));
    ok!(link_lines(&run, &tc, lines));
    Ok(lines)
}

/// The variable `name`, kept.
fn var(env: Env, name: &str) -> Option<&'static str> {
    match env(name) {
        Some(value) => Some(keep(value)),
        None => None,
    }
}

/// A variable that cargo sets for every build script.
fn cargo_var(name: &str, env: Env) -> Result<&'static str, &'static str> {
    match var(env, name) {
        Some(value) => Ok(value),
        None => Err(cat(&[name, " is not set (cargo sets it)"])),
    }
}

// ---- sources and units ----------------------------------------------------------

/// A source of the core: its path under `src` with `/` between the folder
/// and the file (as the units include it).
struct Source {
    under_src: &'static str,
    /// Its size in bytes (at least 1), and the unit it is dealt to
    /// (`usize::MAX` before it is).
    size: u64,
    unit: usize,
}

/// The core's `.cpp` files, folder by folder in path order, and the line
/// that runs the script again when any file under `src` changes, is added
/// or goes: cargo scans a folder named by `rerun-if-changed` through all
/// its subfolders (since cargo 1.50), so one line does for the headers, the
/// sources and the folders, and there is no list to build here.
fn sources(src: &'static str, lines: &mut Vec<&'static str>) -> Result<&'static mut [Source], &'static str> {
    let sources = list();
    lines.push(cat(&["rerun-if-changed=", src]));
    for &folder in ok!(sorted_entries(src)) {
        let dir = join(src, folder);
        if !Path::new(dir).is_dir() {
            continue;
        }
        for &name in ok!(sorted_entries(dir)) {
            if extension(name) == "cpp" {
                let size = match std::fs::metadata(join(dir, name)) {
                    Ok(m) if m.len() > 0 => m.len(),
                    Ok(_) => 1,
                    Err(e) => {
                        std::mem::forget(e);
                        1
                    }
                };
                sources.push(Source { under_src: cat(&[folder, "/", name]), size, unit: usize::MAX });
            }
        }
    }
    Ok(sources)
}

/// The names of a folder's entries, sorted (an insertion sort: the standard
/// sorts are a lot of code to compile for a dozen names). Names that are not
/// UTF-8 are taken lossily, as their paths are shown.
fn sorted_entries(dir: &str) -> Result<&'static [&'static str], &'static str> {
    let mut read = match std::fs::read_dir(dir) {
        Ok(read) => ManuallyDrop::new(read),
        Err(e) => {
            let error = why(e);
            return Err(cat(&["cannot read the core's sources in ", dir, ": ", error]));
        }
    };
    let names = list();
    while let Some(entry) = read.next() {
        let entry = match entry {
            Ok(entry) => ManuallyDrop::new(entry),
            Err(e) => {
                std::mem::forget(e);
                continue;
            }
        };
        let name = ManuallyDrop::new(entry.file_name());
        names.push(match name.to_string_lossy() {
            std::borrow::Cow::Borrowed(name) => cat(&[name]),
            std::borrow::Cow::Owned(name) => keep(name),
        });
        let mut j = names.len() - 1;
        while j > 0 && names[j - 1] > names[j] {
            let name = names[j];
            names[j] = names[j - 1];
            names[j - 1] = name;
            j -= 1;
        }
    }
    Ok(names)
}

/// A file name's extension, as `Path::extension` takes it: what follows
/// the last dot, unless that dot starts the name (`.h` has none).
fn extension(name: &'static str) -> &'static str {
    let mut i = name.len();
    while i > 1 {
        i -= 1;
        if name.as_bytes()[i] == b'.' {
            return &name[i + 1..name.len()];
        }
    }
    ""
}

/// The compiles that may run at once: cargo's `NUM_JOBS`, else the
/// machine's threads. (Read digit by digit: the standard number parser is
/// a lot of code to compile for one small number.)
fn jobs(env: Env) -> usize {
    let text = var(env, "NUM_JOBS").unwrap_or("");
    let mut digits = !text.is_empty();
    let mut jobs = 0usize;
    for &b in text.as_bytes() {
        digits &= b.is_ascii_digit();
        jobs = jobs.saturating_mul(10).saturating_add(b.wrapping_sub(b'0') as usize);
    }
    if !digits {
        jobs = match std::thread::available_parallelism() {
            Ok(n) => n.get(),
            Err(e) => {
                std::mem::forget(e);
                1
            }
        };
    }
    if jobs == 0 {
        jobs = 1;
    }
    jobs
}

/// Writes the unity translation units into `out_dir` and returns how many
/// there are: `quillmark_core_<n>.cpp`. Sources are included by their path
/// under `src` (which is on the include path), so diagnostics name the
/// original files.
///
/// The files are dealt out by size, the largest first, each to the unit that
/// holds the fewest bytes so far, so that the units take about as long to
/// compile (the build waits for the slowest); each unit includes its files
/// in directory order.
///
/// The cargo build glues the core's files together into these units while
/// CMake compiles them one by one: a helper name (in an anonymous namespace
/// or `static`) must be unique across the whole core, or only CMake builds it.
fn unity_units(sources: &mut [Source], jobs: usize, out_dir: &str) -> Result<usize, &'static str> {
    let mut count = if jobs < UNITY_UNITS { jobs } else { UNITY_UNITS };
    if count > sources.len() {
        count = sources.len();
    }
    if count == 0 {
        count = 1;
    }
    let mut bytes = [0u64; UNITY_UNITS];
    for _ in 0..sources.len() {
        let (mut big, mut unit) = (usize::MAX, 0);
        for i in 0..sources.len() {
            if sources[i].unit == usize::MAX && (big == usize::MAX || sources[i].size > sources[big].size) {
                big = i;
            }
        }
        for u in 1..count {
            if bytes[u] < bytes[unit] {
                unit = u;
            }
        }
        sources[big].unit = unit;
        bytes[unit] += sources[big].size;
    }
    for unit in 0..count {
        let mut includes = "";
        for source in sources.iter() {
            if source.unit == unit {
                includes = cat(&[includes, "#include \"", source.under_src, "\"\n"]);
            }
        }
        let path = join(out_dir, unit_name(unit, ".cpp"));
        match std::fs::write(path, includes) {
            Ok(()) => {}
            Err(e) => return Err(cat(&["cannot write ", path, ": ", why(e)])),
        }
    }
    Ok(count)
}

/// The file of unit `unit` with the extension `ext`.
fn unit_name(unit: usize, ext: &str) -> &'static str {
    cat(&["quillmark_core_", ["0", "1", "2", "3", "4", "5", "6", "7", "8", "9"][unit], ext])
}
// Unit numbers are one digit (`unit_name`).
const _: () = assert!(UNITY_UNITS <= 10);

// ---- compiler and flags -----------------------------------------------------------

/// A compiler command, its flags, and the variables that set them, as the
/// messages name them. (Texts put together as the variables are read, not
/// lists joined later: the standard join is a lot of code to compile.)
struct Toolchain {
    cxx: &'static [&'static str],
    flags: &'static [&'static str],
    /// `NAME=value, NAME=value` of the variables that set them.
    set_by: &'static str,
    /// Whether a variable set the compiler (and not only its flags).
    cxx_set: bool,
    /// The unsuffixed ones among them: `CXX and CXXFLAGS`.
    unsuffixed: &'static str,
    /// What sets them for the host: `HOST_CXX/CXX_<host> and ...`.
    fix: &'static str,
}

/// The compiler and flags for the host, from the variables as `cross` says
/// to read them (in a cross build the unsuffixed ones are the target's).
fn toolchain(run: &Compile, cross: bool) -> Result<Toolchain, &'static str> {
    let cxx = ok!(cxx_command(run.host, cross, run.env));
    let flags = list();
    if run.msvc {
        windows::msvc_flags(run.cross, run.env, flags);
        flags.push(cat(&["/I", run.src]));
    } else {
        gnu_flags(run.host, flags);
        if is_gcc(cxx, run.env) {
            push_all(flags, GCC_FLAGS);
        }
        flags.push(cat(&["-I", run.src]));
    }
    let (mut set_by, mut cxx_set, mut unsuffixed, mut fix) = ("", false, "", "");
    for &var in &["CXX", "CXXFLAGS"] {
        let (name, value) = match host_var(run.host, var, cross, run.env) {
            Some(set) => set,
            None => continue,
        };
        if var == "CXXFLAGS" {
            words(value, flags);
        } else {
            cxx_set = true;
        }
        if name == var {
            let and = if unsuffixed.is_empty() { "" } else { " and " };
            unsuffixed = cat(&[unsuffixed, and, var]);
            fix = cat(&[fix, and, "HOST_", var, "/", var, "_", run.host]);
        }
        set_by = cat(&[set_by, if set_by.is_empty() { "" } else { ", " }, name, "=", trimmed(value)]);
    }
    Ok(Toolchain { cxx, flags, set_by, cxx_set, unsuffixed, fix })
}

/// The command that compiles: the host's `CXX` setting (split into words),
/// else on MSVC hosts the compiler `windows::find_msvc` finds, else `c++`.
/// When cargo runs rustc through sccache (`RUSTC_WRAPPER`), the compiler
/// runs through it too, unless the setting already names a wrapper.
fn cxx_command(host: &str, cross: bool, env: Env) -> Result<&'static [&'static str], &'static str> {
    // The wrapper first, taken out again when the setting names one.
    let words = list();
    if let Some(wrapper) = var(env, "RUSTC_WRAPPER") {
        if program_is(wrapper, &["sccache"]) {
            words.push(wrapper);
        }
    }
    let wrapped = !words.is_empty();
    match host_var(host, "CXX", cross, env) {
        Some((_, value)) => command_words(value, words),
        None if is_msvc(host) => words.push(ok!(windows::find_msvc(host, env))),
        None => words.push("c++"),
    }
    if wrapped && is_wrapper(words[1]) {
        return Ok(&words[1..]);
    }
    Ok(words)
}

/// `cxx_command` as the tests take it.
#[cfg(test)]
#[allow(dead_code)]
pub(crate) fn compiler(host: &str, cross: bool, env: Env) -> Result<Vec<String>, String> {
    match cxx_command(host, cross, env) {
        Ok(words) => Ok(words.iter().map(|w| w.to_string()).collect()),
        Err(e) => Err(e.to_string()),
    }
}

/// Whether `cxx` is GCC: its `--version` names the Free Software
/// Foundation, which clang's (Apple's too) and other compilers' do not.
/// One run of the driver alone, a few milliseconds; a compiler that does
/// not answer counts as not GCC.
fn is_gcc(cxx: &[&str], env: Env) -> bool {
    let mut probe = command(cxx, &["--version"], "", env);
    probe.env("LC_ALL", "C").stderr(Stdio::null());
    match probe.output() {
        Ok(out) => {
            let out = ManuallyDrop::new(out);
            out.status.success() && has_bytes(&out.stdout, b"Free Software Foundation")
        }
        Err(e) => {
            std::mem::forget(e);
            false
        }
    }
}

/// Our flags for GNU-style compilers, without the include folder; the
/// user's follow them.
fn gnu_flags(host: &str, flags: &mut Vec<&'static str>) {
    let windows = has(host, "-windows");
    flags.push("-std=c++20");
    if !windows {
        flags.push("-fPIC");
    }
    flags.push("-fvisibility=hidden");
    // Calls through the PLT are an ELF matter.
    if !windows && !has(host, "-apple-") {
        flags.push("-fno-plt");
    }
    push_all(flags, OPT_FLAGS);
}

fn is_msvc(host: &str) -> bool {
    host.ends_with("-windows-msvc")
}

/// The names of the host's setting of `var`, in order: `VAR_<host>`,
/// `VAR_<host with _>`, `HOST_VAR`, then `VAR` unless cross-compiling.
fn host_var_names(host: &str, name: &'static str, cross: bool) -> [&'static str; 4] {
    // A cross build reads the first three, and the first one again.
    let first = cat(&[name, "_", host]);
    [first, cat(&[name, "_", swap(host, b'-', "_")]), cat(&["HOST_", name]), if cross { first } else { name }]
}

/// The host's setting of `var`: the name it was read from and its value;
/// empty settings count as unset.
fn host_var(host: &str, name: &'static str, cross: bool, env: Env) -> Option<(&'static str, &'static str)> {
    for &name in &host_var_names(host, name, cross) {
        if let Some(value) = var(env, name) {
            if !trimmed(value).is_empty() {
                return Some((name, value));
            }
        }
    }
    None
}

/// A tool setting as a command, after `words`: a value that names an
/// existing file is the program (paths with spaces); otherwise its words,
/// as in `ccache g++`.
fn command_words(value: &'static str, words_out: &mut Vec<&'static str>) {
    if Path::new(value).is_file() {
        words_out.push(value);
    } else {
        words(value, words_out);
    }
}

fn install_hint(host: &str) -> &'static str {
    if is_msvc(host) {
        "install Visual Studio or its Build Tools with the C++ workload (\"Desktop development with C++\"), \
         build from a Developer Command Prompt, or point CXX at cl.exe or clang-cl (e.g. CXX=clang-cl AR=llvm-lib)"
    } else {
        cat(&["install one (g++ or clang++) or point CXX (or CXX_", host, "/HOST_CXX) at it, e.g. CXX=clang++"])
    }
}

// ---- compile ----------------------------------------------------------------------

/// What a compile of the core needs besides the toolchain.
struct Compile<'a> {
    host: &'static str,
    /// Whether the host is MSVC's (`is_msvc`).
    msvc: bool,
    cross: bool,
    env: Env<'a>,
    /// The sources' root, on the include path.
    src: &'static str,
    /// Where the units are and the objects go.
    out_dir: &'static str,
    /// How many units there are (see `unit_name`).
    units: usize,
    jobs: usize,
}

/// Compiles the core with the host's toolchain (the unsuffixed variables
/// too when `unsuffixed`) and checks that the objects are the host's.
///
/// Many cross setups put the target's compiler and flags in the unsuffixed
/// `CXX` and `CXXFLAGS` (CI images, SDK environment scripts), but the
/// plug-in is built for the host even in a cross build, and its link would
/// fail with a message that names neither quillmark nor the variable. So
/// when they chose the toolchain and it makes another machine's objects,
/// or fails, the core is compiled again without them, with a warning that
/// says so; an error says both when that fails too. The `_<host>` and
/// `HOST_` forms were aimed at the host on purpose: they are kept whatever
/// they make, with a warning when their objects are another machine's.
/// The check reads the first object's header, which costs no process.
fn compile_for_host(run: &Compile, unsuffixed: bool, lines: &mut Vec<&'static str>) -> Result<Toolchain, &'static str> {
    let tc = ok!(toolchain(run, run.cross || !unsuffixed));
    let (trouble, failure) = match compile(run, &tc) {
        Err(failure) if tc.unsuffixed.is_empty() => return Err(failure),
        Err(failure) => ("fails", failure),
        Ok(()) => {
            let made = match foreign(run.host, join(run.out_dir, object(run, 0))) {
                None => return Ok(tc),
                Some(made) => made,
            };
            if tc.unsuffixed.is_empty() {
                lines.push(cat(&[
                    "warning=",
                    subject(&tc),
                    " makes ",
                    made,
                    ": linking quillmark's plug-in will fail; point HOST_CXX/CXX_",
                    run.host,
                    " at the host's compiler",
                ]));
                return Ok(tc);
            }
            (cat(&["makes ", made]), cat(&[subject(&tc), " makes ", made]))
        }
    };
    let again = match compile_for_host(run, false, lines) {
        Ok(again) => again,
        Err(e) => return Err(cat(&[failure, "\n  and without ", tc.unsuffixed, ": ", e])),
    };
    lines.push(cat(&[
        "warning=",
        subject(&tc),
        " ",
        trouble,
        "; built quillmark's core without ",
        tc.unsuffixed,
        ", with `",
        joined(again.cxx),
        "`. The plug-in runs on the host, even in a cross build: set ",
        tc.fix,
        " for it",
    ]));
    Ok(again)
}

/// The compiler of a message: the variables that chose it and its flags,
/// or the command when none chose it.
fn subject(tc: &Toolchain) -> &'static str {
    if tc.cxx_set {
        return cat(&["the C++ compiler (", tc.set_by, ")"]);
    }
    let set_by = if tc.set_by.is_empty() { "no CXX set" } else { tc.set_by };
    cat(&["the C++ compiler `", joined(tc.cxx), "` (", set_by, ")"])
}

/// The object of unit `unit`.
fn object(run: &Compile, unit: usize) -> &'static str {
    unit_name(unit, if run.msvc { ".obj" } else { ".o" })
}

/// The compiler's arguments for unit `unit`: the flags, the unit and its
/// object.
fn compile_args(run: &Compile, tc: &Toolchain, unit: usize) -> &'static [&'static str] {
    let (source, object) = (unit_name(unit, ".cpp"), object(run, unit));
    let args = list();
    push_all(args, tc.flags);
    if run.msvc {
        push_all(args, &["/c", source, cat(&["/Fo", object])]);
    } else {
        push_all(args, &["-c", source, "-o", object]);
    }
    args
}

/// The compile of unit `unit` as messages show it.
fn shown_compile(run: &Compile, tc: &Toolchain, unit: usize) -> &'static str {
    let shown = shown(tc.cxx, compile_args(run, tc, unit), run.out_dir);
    if tc.set_by.is_empty() {
        shown
    } else {
        cat(&[shown, "\n  set by: ", tc.set_by])
    }
}

/// Compiles the units with `tc`, `jobs` at a time; else the first failure,
/// once every compile has ended (a retry writes the same objects). The
/// compiler runs in `out_dir` and is given the unit and object by their
/// bare names, so that a compiler cache (ccache, sccache) sees the same
/// command and preprocessed text whatever the target directory.
fn compile(run: &Compile, tc: &Toolchain) -> Result<(), &'static str> {
    // The compiles started, with their units, and how many of them have
    // been waited for (in order); a failure's command is put together again
    // from its unit, on the rare path.
    let running: &mut Vec<(ManuallyDrop<Child>, usize)> = list();
    let mut waited = 0;
    let mut failure = None;
    for unit in 0..run.units {
        match command(tc.cxx, compile_args(run, tc, unit), run.out_dir, run.env).spawn() {
            Ok(child) => running.push((ManuallyDrop::new(child), unit)),
            Err(e) => {
                // The error's text first: nothing that could unwind runs
                // while the error is there to be dropped (see `why`).
                let error = why(e);
                failure = Some(cat(&[
                    "cannot run the C++ compiler `",
                    tc.cxx[0],
                    "` (",
                    error,
                    ").\n  command: ",
                    shown_compile(run, tc, unit),
                    "\n  quillmark needs a C++20 compiler; ",
                    install_hint(run.host),
                ]));
                break;
            }
        }
        if running.len() - waited >= run.jobs {
            wait(run, tc, &mut running[waited], &mut failure);
            waited += 1;
        }
    }
    while waited < running.len() {
        wait(run, tc, &mut running[waited], &mut failure);
        waited += 1;
    }
    match failure {
        Some(failure) => Err(failure),
        None => Ok(()),
    }
}

/// Waits for a compile; keeps its failure in `failure` unless one is there.
fn wait(run: &Compile, tc: &Toolchain, compile: &mut (ManuallyDrop<Child>, usize), failure: &mut Option<&'static str>) {
    let (what, reason, hint) = match compile.0.wait() {
        Ok(s) if s.success() => return,
        Ok(s) => (
            "the C++ compiler failed (",
            text(&s),
            "\n  quillmark needs a C++20 compiler; point CXX at another one if this one is too old",
        ),
        Err(e) => ("cannot wait for the C++ compiler (", why(e), ""),
    };
    if failure.is_none() {
        *failure = Some(cat(&[what, reason, ").\n  command: ", shown_compile(run, tc, compile.1), hint]));
    }
}

/// Object formats, as `MACHINES` lists their codes.
const ELF: usize = 0;
const COFF: usize = 1;
const MACH_O: usize = 2;
const FORMATS: [&str; 3] = ["ELF", "COFF", "Mach-O"];

/// The machines the object check knows, by the name their host triples
/// start with, and the code of each in an ELF header (see `elf`), a COFF
/// header and a Mach-O header (0: none). A machine not here is never
/// compared.
const MACHINES: &[(&str, [u32; 3])] = &[
    ("x86_64", [elf(62, 64, false), 0x8664, 0x0100_0007]),
    ("x86", [elf(3, 32, false), 0x014c, 7]),
    ("aarch64", [elf(183, 64, false), 0xaa64, 0x0100_000c]),
    ("arm", [elf(40, 32, false), 0x01c4, 12]),
    ("s390x", [elf(22, 64, true), 0, 0]),
    ("powerpc", [elf(20, 32, true), 0, 0]),
    ("powerpc64", [elf(21, 64, true), 0, 0]),
    ("powerpc64le", [elf(21, 64, false), 0, 0]),
    ("riscv64", [elf(243, 64, false), 0, 0]),
    ("loongarch64", [elf(258, 64, false), 0, 0]),
];

/// An ELF header's machine, class and byte order as one code.
const fn elf(machine: u32, bits: u32, big_endian: bool) -> u32 {
    machine << 8 | bits | big_endian as u32
}

/// What the object at `path` is made for, as "s390x objects", when that is
/// not the host; `None` when it is, and when the check cannot tell: a
/// header it cannot read (LLVM bitcode under `-flto`, a format it does not
/// know) or a host it does not know counts as fitting, so that the check
/// only ever rescues a build.
fn foreign(host: &str, path: &str) -> Option<&'static str> {
    let mut head = [0u8; 20];
    let mut file = match std::fs::File::open(path) {
        Ok(file) => ManuallyDrop::new(file),
        Err(e) => {
            std::mem::forget(e);
            return None;
        }
    };
    match std::io::Read::read(&mut *file, &mut head) {
        Ok(n) if n == head.len() => {}
        Ok(_) => return None,
        Err(e) => {
            std::mem::forget(e);
            return None;
        }
    }
    let (format, code) = match object_code(&head) {
        Some(found) => found,
        None => return None,
    };
    let (host_format, host_name, host_code) = match host_code(host) {
        Some(found) => found,
        None => return None,
    };
    if format == host_format && code == host_code {
        return None;
    }
    let mut name = "another machine's";
    for machine in MACHINES {
        if machine.1[format] == code {
            name = machine.0;
        }
    }
    // The formats are named when they differ.
    let (sep, made, host_made) = if format == host_format { ("", "", "") } else { (" ", FORMATS[format], FORMATS[host_format]) };
    Some(cat(&[name, sep, made, " objects, not ", host_name, sep, host_made, " ones"]))
}

/// An object header's format and machine code (as in `MACHINES`).
fn object_code(head: &[u8]) -> Option<(usize, u32)> {
    let magic = le16(head, 0) | le16(head, 2) << 16;
    if magic == 0x464c_457f {
        let big_endian = head[5] == 2;
        let machine = if big_endian { (head[18] as u32) << 8 | head[19] as u32 } else { le16(head, 18) };
        return Some((ELF, elf(machine, if head[4] == 2 { 64 } else { 32 }, big_endian)));
    }
    if magic == 0xfeed_face || magic == 0xfeed_facf {
        return Some((MACH_O, le16(head, 4) | le16(head, 6) << 16));
    }
    // COFF has no magic number: only the machines listed count.
    let machine = le16(head, 0);
    for known in MACHINES {
        if known.1[COFF] == machine && machine != 0 {
            return Some((COFF, machine));
        }
    }
    None
}

/// The little-endian 16-bit number at `at`.
fn le16(bytes: &[u8], at: usize) -> u32 {
    bytes[at] as u32 | (bytes[at + 1] as u32) << 8
}

/// The host's object format, machine name and code; `None` for a host the
/// check does not know.
fn host_code(host: &str) -> Option<(usize, &'static str, u32)> {
    let mut end = 0;
    while end < host.len() && host.as_bytes()[end] != b'-' {
        end += 1;
    }
    let arch = &host[0..end];
    let name = match arch {
        "i386" | "i586" | "i686" => "x86",
        "arm64" | "arm64e" => "aarch64",
        "riscv64gc" => "riscv64",
        _ if arch == "arm" || arch.starts_with("armv") || arch.starts_with("thumbv") => "arm",
        // x32 objects are ELF32 of the x86_64 machine.
        _ if host.ends_with("x32") => return None,
        _ => arch,
    };
    let format = if has(host, "-windows") || has(host, "-cygwin") {
        COFF
    } else if has(host, "-apple-") {
        MACH_O
    } else if has(host, "-aix") {
        return None;
    } else {
        ELF
    };
    for machine in MACHINES {
        if machine.0 == name && machine.1[format] != 0 {
            return Some((format, machine.0, machine.1[format]));
        }
    }
    None
}

// ---- archive ----------------------------------------------------------------------

/// Archives the objects into `lib` (in `out_dir`) with the first archiver
/// that can be run and succeeds; else the last one's failure.
///
/// The archivers, in order: the host's `AR` setting, else on MSVC hosts the
/// librarian of the compiler's kit, else `gcc-ar` and then `ar`. GNU ar,
/// asked for a symbol index, loads every linker plugin installed (each
/// LLVM's gold plugin brings the whole of its LLVM library, some tens of
/// milliseconds apiece), while gcc-ar names GCC's own plugin and no other:
/// the same archive, without that wait at the end of every clean build. The
/// objects only carry bitcode with `-flto`, which may be clang's: then `ar`,
/// which knows every plugin. Apple's linker reads only the index its own ar
/// writes: `ar` there.
fn archive(run: &Compile, tc: &Toolchain, lib: &'static str) -> Result<(), &'static str> {
    let ar = list();
    let mut fallback = false;
    match host_var(run.host, "AR", run.cross, run.env) {
        Some((_, value)) => command_words(value, ar),
        None if run.msvc => ar.push(windows::librarian(tc.cxx)),
        None => {
            fallback = true;
            let gcc_ar = !has(run.host, "-apple-") && !has_flto(tc.cxx) && !has_flto(tc.flags);
            ar.push(if gcc_ar { "gcc-ar" } else { "ar" });
        }
    }
    let args = list();
    if program_is(ar[0], &["lib", "llvm-lib"]) {
        push_all(args, &["/NOLOGO", cat(&["/OUT:", lib])]);
    } else {
        push_all(args, &["crs", lib]);
    }
    for unit in 0..run.units {
        args.push(object(run, unit));
    }
    loop {
        // ar adds to an archive that is there: start from none.
        match std::fs::remove_file(join(run.out_dir, lib)) {
            Ok(()) => {}
            Err(e) => std::mem::forget(e),
        }
        // (what failed, the archiver it names, the reason, what to do)
        let (what, named, reason, hint) = match command(&ar, &args, run.out_dir, run.env).status() {
            Ok(s) if s.success() => return Ok(()),
            Ok(s) => ("the archiver failed", "", text(&s), "\n  point AR at a working one"),
            Err(e) => {
                let error = why(e);
                let hint = if lib.ends_with(".lib") { "\n  point AR at one, e.g. AR=llvm-lib" } else { "\n  point AR at one, e.g. AR=llvm-ar" };
                ("cannot run the archiver `", ar[0], error, hint)
            }
        };
        let tick = if named.is_empty() { "" } else { "`" };
        let failure = cat(&[what, named, tick, " (", reason, ").\n  command: ", shown(&ar, &args, run.out_dir), hint]);
        // gcc-ar, when it cannot run or fails, is followed by ar (whose
        // arguments are the same).
        if !fallback || ar[0] == "ar" {
            return Err(failure);
        }
        ar[0] = "ar";
    }
}

fn has_flto(words: &[&str]) -> bool {
    for word in words {
        if word.starts_with("-flto") {
            return true;
        }
    }
    false
}

/// A command that runs `words` (a program and its first arguments) with
/// `args` in `dir` (none: the script's own), found on the `PATH` of `env`
/// (the process's own in a build; the tests' made-up one), and no input.
/// Every tool runs through here: one builder, one instance of each of
/// `Command`'s generic methods.
fn command(words: &[&str], args: &[&str], dir: &str, env: Env) -> ManuallyDrop<Command> {
    let mut command = ManuallyDrop::new(Command::new(words[0]));
    for word in &words[1..] {
        command.arg(word);
    }
    for arg in args {
        command.arg(arg);
    }
    if let Some(path) = var(env, "PATH") {
        command.env("PATH", path);
    }
    if !dir.is_empty() {
        command.current_dir(dir);
    }
    command.stdin(Stdio::null());
    command
}

/// A command as messages show it: `words args (in dir)`.
fn shown(words: &[&str], args: &[&str], dir: &str) -> &'static str {
    cat(&[joined(words), " ", joined(args), " (in ", dir, ")"])
}

// ---- link lines and the C++ runtime -----------------------------------------------

/// The lines that link the archive and the C++ runtime into the plug-in,
/// and those that run the script again when a variable it reads changes.
fn link_lines(run: &Compile, tc: &Toolchain, lines: &mut Vec<&'static str>) -> Result<(), &'static str> {
    lines.push(cat(&["rustc-link-search=native=", run.out_dir]));
    lines.push("rustc-link-lib=static=quillmark_core");
    let words = list();
    push_all(words, tc.cxx);
    push_all(words, tc.flags);
    if let Some((name, statically)) = runtime(run.host, run.env, &words) {
        if statically {
            ok!(windows::static_runtime(run.host, tc.cxx, name, run.env, lines));
        } else {
            lines.push(cat(&["rustc-link-lib=dylib=", name]));
        }
    }
    for &var in &["CXX", "CXXFLAGS", "AR", "CXXSTDLIB"] {
        for &name in &host_var_names(run.host, var, false) {
            lines.push(cat(&["rerun-if-env-changed=", name]));
        }
    }
    if run.msvc {
        lines.push("rerun-if-env-changed=VCToolsInstallDir");
    }
    Ok(())
}

/// A C++ runtime library to link.
#[cfg(test)]
#[allow(dead_code)]
#[derive(Debug, PartialEq)]
pub(crate) struct Runtime {
    pub(crate) name: String,
    pub(crate) statically: bool,
}

/// `runtime` as the tests take it.
#[cfg(test)]
#[allow(dead_code)]
pub(crate) fn cxx_runtime(host: &str, env: Env, words: &[String]) -> Option<Runtime> {
    let words: Vec<&str> = words.iter().map(|w| w.as_str()).collect();
    runtime(host, env, &words).map(|(name, statically)| Runtime { name: name.to_string(), statically })
}

/// The C++ runtime the plug-in links, and whether statically, from what the
/// compiler uses: the host's `CXXSTDLIB` setting if there is one
/// (`CXXSTDLIB` itself in cross builds too); none on MSVC hosts, whose
/// objects name their runtime to the linker themselves; else the last
/// `-stdlib=` among the compiler's words and flags, else the host's
/// default: libc++ on Apple and the BSDs that use it (`c++_shared` on
/// Android), libstdc++ elsewhere. On `*-windows-gnu` hosts it is linked
/// statically, so that the plug-in needs no MinGW DLL when rustc loads it.
fn runtime(host: &str, env: Env, words: &[&str]) -> Option<(&'static str, bool)> {
    let name = match host_var(host, "CXXSTDLIB", false, env) {
        Some((_, set)) => trimmed(set),
        None if is_msvc(host) => return None,
        None => {
            let mut last = None;
            for word in words {
                if word.starts_with("-stdlib=") {
                    last = Some(&word["-stdlib=".len()..word.len()]);
                }
            }
            match last {
                Some(stdlib) if stdlib == "libc++" => "c++",
                Some(_) => "stdc++",
                None if has(host, "android") => "c++_shared",
                None if has(host, "apple") || has(host, "freebsd") || has(host, "openbsd") => "c++",
                None => "stdc++",
            }
        }
    };
    Some((name, host.ends_with("-windows-gnu")))
}

// ---- string helpers ---------------------------------------------------------------
//
// Plain loops over bytes: the script is compiled unoptimized on every clean
// build of a user's crate, where each iterator adapter, standard search or
// parser it instantiates costs more to compile than these loops take to
// run on a few short names. Texts are sliced with full ranges (`a..b`,
// not `a..` or `..b`) throughout the file: each kind of range is one more
// instance of the indexing code.

/// `text` kept until the script exits: the script makes a few kilobytes of
/// text, and a `&'static str` has no drop code (see the top of the file).
fn keep(text: String) -> &'static str {
    // Boxed as it is: `into_boxed_str` would reallocate it to fit.
    let kept: &'static ManuallyDrop<String> = Box::leak(Box::new(ManuallyDrop::new(text)));
    kept
}

/// A new list, kept until the script exits as the texts are: a reference
/// has no drop code, so a function that fills one needs no cleanup path to
/// drop it should a call unwind.
fn list<T>() -> &'static mut Vec<T> {
    let kept: &'static mut ManuallyDrop<Vec<T>> = Box::leak(Box::new(ManuallyDrop::new(Vec::new())));
    kept
}

/// Appends `words` to `list`. (`extend_from_slice` is three generic
/// instances more, with the checks of an unsafe copy.)
fn push_all(list: &mut Vec<&'static str>, words: &[&'static str]) {
    for &word in words {
        list.push(word);
    }
}

/// A new text to fill, kept as `list` keeps a list.
fn string() -> &'static mut String {
    let kept: &'static mut ManuallyDrop<String> = Box::leak(Box::new(ManuallyDrop::new(String::new())));
    kept
}

/// The pieces put together: what `format!` would make of `&str` arguments,
/// for a fraction of its code.
fn cat(parts: &[&str]) -> &'static str {
    let text = string();
    for part in parts {
        text.push_str(part);
    }
    text
}

/// What a value shows (an I/O error, an exit status): one instance of the
/// formatting code for all of them.
fn text(value: &dyn Display) -> &'static str {
    let text = string();
    // Neither an I/O error nor an exit status fails to show itself (as
    // `to_string` also takes for granted); `to_string` itself would be one
    // more generic instance with a text to drop.
    let _ = std::fmt::write(text, format_args!("{}", value));
    text
}

/// What an I/O error shows. The error is forgotten, not dropped: its drop
/// code is a lot to compile for the rare path that has one.
fn why(error: std::io::Error) -> &'static str {
    let error = ManuallyDrop::new(error);
    // Shown through a reference: the error itself as a `dyn Display`
    // would need its drop code for the vtable.
    let shown: &std::io::Error = &error;
    text(&shown)
}

/// `dir` and `name` joined as `Path::join` joins a relative name: with the
/// platform's separator, unless `dir` ends with one. (Paths are kept as
/// text: they are shown in messages and cargo's lines, and every `PathBuf`
/// method and its drop glue is code to compile.)
fn join(dir: &str, name: &str) -> &'static str {
    let sep = match dir.as_bytes().last() {
        Some(&last) if !std::path::is_separator(last as char) => MAIN_SEPARATOR,
        _ => "",
    };
    cat(&[dir, sep, name])
}

/// Appends the words of `text`, split at ASCII white space, to `words`.
fn words(text: &'static str, words: &mut Vec<&'static str>) {
    let (mut start, mut end) = (0, 0);
    while end <= text.len() {
        if end == text.len() || text.as_bytes()[end].is_ascii_whitespace() {
            if end > start {
                words.push(&text[start..end]);
            }
            start = end + 1;
        }
        end += 1;
    }
}

/// `text` without the ASCII white space at its ends.
fn trimmed(text: &'static str) -> &'static str {
    let (mut start, mut end) = (0, text.len());
    while start < end && text.as_bytes()[start].is_ascii_whitespace() {
        start += 1;
    }
    while end > start && text.as_bytes()[end - 1].is_ascii_whitespace() {
        end -= 1;
    }
    &text[start..end]
}

/// Whether `needle` stands in `text`.
fn has(text: &str, needle: &str) -> bool {
    has_bytes(text.as_bytes(), needle.as_bytes())
}

fn has_bytes(text: &[u8], needle: &[u8]) -> bool {
    let mut start = 0;
    while start + needle.len() <= text.len() {
        if &text[start..start + needle.len()] == needle {
            return true;
        }
        start += 1;
    }
    false
}

/// `text` with every byte `from` (ASCII) replaced by `to`.
fn swap(text: &str, from: u8, to: &str) -> &'static str {
    let out = string();
    let mut start = 0;
    for i in 0..text.len() {
        if text.as_bytes()[i] == from {
            out.push_str(&text[start..i]);
            out.push_str(to);
            start = i + 1;
        }
    }
    out.push_str(&text[start..text.len()]);
    out
}

/// The words of a command, with a space between them.
fn joined(words: &[&str]) -> &'static str {
    let text = string();
    for word in words {
        if !text.is_empty() {
            text.push_str(" ");
        }
        text.push_str(word);
    }
    text
}

/// Whether `program`'s file name, without its folder and `.exe`, is one of
/// `names` (in lower case), whatever its case.
fn program_is(program: &str, names: &[&str]) -> bool {
    let mut start = 0;
    for i in 0..program.len() {
        if program.as_bytes()[i] == b'/' || program.as_bytes()[i] == b'\\' {
            start = i + 1;
        }
    }
    let mut name = &program.as_bytes()[start..program.len()];
    let len = name.len();
    if len >= 4 && lower_is(&name[len - 4..len], ".exe") {
        name = &name[0..len - 4];
    }
    for wanted in names {
        if lower_is(name, wanted) {
            return true;
        }
    }
    false
}

/// Whether `bytes` in lower case are `lower`. (The standard comparison
/// that ignores case is a lot of code to compile for a few names.)
fn lower_is(bytes: &[u8], lower: &str) -> bool {
    if bytes.len() != lower.len() {
        return false;
    }
    for i in 0..bytes.len() {
        if bytes[i].to_ascii_lowercase() != lower.as_bytes()[i] {
            return false;
        }
    }
    true
}

fn is_wrapper(program: &str) -> bool {
    program_is(program, WRAPPERS)
}
