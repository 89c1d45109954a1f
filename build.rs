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
//! `pub(crate)` items are what it calls).

use std::env;
use std::path::{Path, PathBuf};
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

    pub(crate) fn find_msvc(_host: &str, _env: Env) -> Result<std::path::PathBuf, String> {
        Err(NOT_HERE.to_string())
    }
    pub(crate) fn msvc_flags(_cross: bool, _env: Env) -> Vec<String> {
        Vec::new()
    }
    pub(crate) fn librarian(_cxx: &[String]) -> Vec<String> {
        vec!["lib".to_string()]
    }
    pub(crate) fn static_runtime(_host: &str, _cxx: &[String], _name: &str, _env: Env) -> Result<Vec<String>, String> {
        Err(NOT_HERE.to_string())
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
    let out_dir = PathBuf::from(env("OUT_DIR").ok_or("OUT_DIR is not set (cargo sets it)")?);
    let root = PathBuf::from(env("CARGO_MANIFEST_DIR").ok_or("CARGO_MANIFEST_DIR is not set (cargo sets it)")?);
    let src = root.join(SOURCE_ROOT);

    let mut lines = vec!["rerun-if-changed=build.rs".to_string()];
    let sources = sources(&src, &mut lines)?;
    let jobs = jobs(env);
    // With one job slot a second unit would only parse the headers again.
    let units = unity_units(&src, &sources, UNITY_UNITS.min(jobs), &out_dir)?;
    let run = Compile {
        host: &host,
        cross: env("TARGET").map_or(false, |t| t != host),
        env,
        src: &src,
        out_dir: &out_dir,
        units: &units,
        jobs,
    };
    let (tc, objects) = compile_for_host(&run, true, &mut lines)?;
    let lib = if is_msvc(&host) { "quillmark_core.lib" } else { "libquillmark_core.a" };
    archive(&archiver(&host, run.cross, env, &tc), lib, &objects, &out_dir, env)?;
    link_lines(&host, env, &tc, &out_dir, &mut lines)?;
    Ok(lines)
}

// ---- sources and units ----------------------------------------------------------

/// The core's `.cpp` files, folder by folder in path order, with a
/// `rerun-if-changed` line for each C++ file and folder.
fn sources(src: &Path, lines: &mut Vec<String>) -> Result<Vec<PathBuf>, String> {
    let mut sources = Vec::new();
    lines.push(format!("rerun-if-changed={}", src.display()));
    for dir in sorted_entries(src)? {
        if !dir.is_dir() {
            continue;
        }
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
    Ok(sources)
}

/// The entries of a folder, sorted by path.
fn sorted_entries(dir: &Path) -> Result<Vec<PathBuf>, String> {
    let mut entries = Vec::new();
    let read = std::fs::read_dir(dir).map_err(|e| format!("cannot read the core's sources in {}: {}", dir.display(), e))?;
    for entry in read {
        if let Ok(entry) = entry {
            entries.push(entry.path());
        }
    }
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

/// The compiles that may run at once: cargo's `NUM_JOBS`, else the
/// machine's threads. (Read digit by digit: the standard number parser is
/// a lot of code to compile for one small number.)
fn jobs(env: Env) -> usize {
    let text = env("NUM_JOBS").unwrap_or_default();
    let mut digits = !text.is_empty();
    let mut jobs = 0usize;
    for b in text.bytes() {
        digits &= b.is_ascii_digit();
        jobs = jobs.saturating_mul(10).saturating_add(b.wrapping_sub(b'0') as usize);
    }
    if !digits {
        jobs = match std::thread::available_parallelism() {
            Ok(n) => n.get(),
            Err(_) => 1,
        };
    }
    jobs.max(1)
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
    let mut sizes = Vec::new();
    for source in sources {
        sizes.push(match source.metadata() {
            Ok(m) => m.len().max(1),
            Err(_) => 1,
        });
    }
    let unit_of = deal_by_size(&sizes, count);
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

/// The unit of each file: the largest first, each to the unit that holds
/// the fewest bytes so far. (Plain loops, and pushes in place of
/// `vec![x; n]`: see the string helpers at the end.)
fn deal_by_size(sizes: &[u64], count: usize) -> Vec<usize> {
    let (mut unit_of, mut bytes) = (Vec::new(), Vec::new());
    for _ in 0..sizes.len() {
        unit_of.push(usize::MAX);
    }
    for _ in 0..count {
        bytes.push(0u64);
    }
    for _ in 0..sizes.len() {
        let mut big = usize::MAX;
        for i in 0..sizes.len() {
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
    unit_of
}

// ---- compiler and flags -----------------------------------------------------------

/// A compiler command, its flags, and the variables that set them, as the
/// messages name them. (Texts put together as the variables are read, not
/// lists joined later: the standard join is a lot of code to compile.)
struct Toolchain {
    cxx: Vec<String>,
    flags: Vec<String>,
    /// `NAME=value, NAME=value` of the variables that set them.
    set_by: String,
    /// Whether a variable set the compiler (and not only its flags).
    cxx_set: bool,
    /// The unsuffixed ones among them: `CXX and CXXFLAGS`.
    unsuffixed: String,
    /// What sets them for the host: `HOST_CXX/CXX_<host> and ...`.
    fix: String,
}

/// The compiler and flags for the host, from the variables as `cross` says
/// to read them (in a cross build the unsuffixed ones are the target's).
fn toolchain(run: &Compile, cross: bool) -> Result<Toolchain, String> {
    let cxx = compiler(run.host, cross, run.env)?;
    let mut flags = if is_msvc(run.host) { windows::msvc_flags(run.cross, run.env) } else { gnu_flags(run.host) };
    if !is_msvc(run.host) && is_gcc(&cxx, run.env) {
        flags.extend(strings(GCC_FLAGS));
    }
    flags.push(format!("{}{}", if is_msvc(run.host) { "/I" } else { "-I" }, run.src.display()));
    let mut tc = Toolchain { cxx, flags, set_by: String::new(), cxx_set: false, unsuffixed: String::new(), fix: String::new() };
    for &var in &["CXX", "CXXFLAGS"] {
        if let Some((name, value)) = host_var(run.host, var, cross, run.env) {
            if var == "CXXFLAGS" {
                tc.flags.extend(words(&value));
            } else {
                tc.cxx_set = true;
            }
            if name == var {
                let and = if tc.unsuffixed.is_empty() { "" } else { " and " };
                for part in &[and, var] {
                    tc.unsuffixed.push_str(part);
                }
                for part in &[and, "HOST_", var, "/", var, "_", run.host] {
                    tc.fix.push_str(part);
                }
            }
            let comma = if tc.set_by.is_empty() { "" } else { ", " };
            for part in &[comma, &name, "=", trimmed(&value)] {
                tc.set_by.push_str(part);
            }
        }
    }
    Ok(tc)
}

/// The command that compiles: the host's `CXX` setting (split into words),
/// else on MSVC hosts the compiler `windows::find_msvc` finds, else `c++`.
/// When cargo runs rustc through sccache (`RUSTC_WRAPPER`), the compiler
/// runs through it too, unless the setting already names a wrapper.
pub(crate) fn compiler(host: &str, cross: bool, env: Env) -> Result<Vec<String>, String> {
    let mut words = match host_var(host, "CXX", cross, env) {
        Some((_, value)) => command_words(&value),
        None if is_msvc(host) => vec![windows::find_msvc(host, env)?.display().to_string()],
        None => vec!["c++".to_string()],
    };
    if let Some(wrapper) = env("RUSTC_WRAPPER").filter(|w| program_name(w) == "sccache") {
        if !is_wrapper(&words[0]) {
            let mut wrapped = vec![wrapper];
            wrapped.extend(words);
            words = wrapped;
        }
    }
    Ok(words)
}

/// Whether `cxx` is GCC: its `--version` names the Free Software
/// Foundation, which clang's (Apple's too) and other compilers' do not.
/// One run of the driver alone, a few milliseconds; a compiler that does
/// not answer counts as not GCC.
fn is_gcc(cxx: &[String], env: Env) -> bool {
    let mut probe = tool(&cxx[0], env);
    probe.args(&cxx[1..]).arg("--version").env("LC_ALL", "C").stdin(Stdio::null()).stderr(Stdio::null());
    match probe.output() {
        Ok(out) => out.status.success() && has_bytes(&out.stdout, b"Free Software Foundation"),
        Err(_) => false,
    }
}

/// Our flags for GNU-style compilers, without the include folder; the
/// user's follow them.
fn gnu_flags(host: &str) -> Vec<String> {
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

/// The host's setting of `var`: the name it was read from and its value;
/// empty settings count as unset.
fn host_var(host: &str, var: &str, cross: bool, env: Env) -> Option<(String, String)> {
    for name in host_var_names(host, var, cross) {
        if let Some(value) = env(&name) {
            if !trimmed(&value).is_empty() {
                return Some((name, value));
            }
        }
    }
    None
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

fn install_hint(host: &str) -> String {
    if is_msvc(host) {
        "install Visual Studio or its Build Tools with the C++ workload (\"Desktop development with C++\"), \
         build from a Developer Command Prompt, or point CXX at cl.exe or clang-cl (e.g. CXX=clang-cl AR=llvm-lib)"
            .to_string()
    } else {
        format!("install one (g++ or clang++) or point CXX (or CXX_{}/HOST_CXX) at it, e.g. CXX=clang++", host)
    }
}

// ---- compile ----------------------------------------------------------------------

/// What a compile of the core needs besides the toolchain.
struct Compile<'a> {
    host: &'a str,
    cross: bool,
    env: Env<'a>,
    /// The sources' root, on the include path.
    src: &'a Path,
    /// Where the units are and the objects go.
    out_dir: &'a Path,
    units: &'a [String],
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
fn compile_for_host(run: &Compile, unsuffixed: bool, lines: &mut Vec<String>) -> Result<(Toolchain, Vec<String>), String> {
    let tc = toolchain(run, run.cross || !unsuffixed)?;
    let compiled = compile(run, &tc);
    let (trouble, failure) = match compiled {
        Ok(objects) => match foreign(run.host, &run.out_dir.join(&objects[0])) {
            None => return Ok((tc, objects)),
            Some(made) if tc.unsuffixed.is_empty() => {
                lines.push(format!(
                    "warning={} makes {}: linking quillmark's plug-in will fail; point HOST_CXX/CXX_{} at the host's compiler",
                    subject(&tc),
                    made,
                    run.host
                ));
                return Ok((tc, objects));
            }
            Some(made) => (format!("makes {}", made), format!("{} makes {}", subject(&tc), made)),
        },
        Err(failure) if tc.unsuffixed.is_empty() => return Err(failure),
        Err(failure) => ("fails".to_string(), failure),
    };
    let (again, objects) = match compile_for_host(run, false, lines) {
        Ok(rescued) => rescued,
        Err(e) => return Err(format!("{}\n  and without {}: {}", failure, tc.unsuffixed, e)),
    };
    lines.push(format!(
        "warning={} {}; built quillmark's core without {}, with `{}`. The plug-in runs on the host, even in a cross build: set {} for it",
        subject(&tc),
        trouble,
        tc.unsuffixed,
        joined(&again.cxx),
        tc.fix
    ));
    Ok((again, objects))
}

/// The compiler of a message: the variables that chose it and its flags,
/// or the command when none chose it.
fn subject(tc: &Toolchain) -> String {
    if tc.cxx_set {
        format!("the C++ compiler ({})", tc.set_by)
    } else if tc.set_by.is_empty() {
        format!("the C++ compiler `{}` (no CXX set)", joined(&tc.cxx))
    } else {
        format!("the C++ compiler `{}` ({})", joined(&tc.cxx), tc.set_by)
    }
}

/// Compiles the units with `tc`, `jobs` at a time, and returns the objects'
/// names; else the first failure, once every compile has ended (a retry
/// writes the same objects). The compiler runs in `out_dir` and is given
/// the unit and object by their bare names, so that a compiler cache
/// (ccache, sccache) sees the same command and preprocessed text whatever
/// the target directory.
fn compile(run: &Compile, tc: &Toolchain) -> Result<Vec<String>, String> {
    let msvc = is_msvc(run.host);
    let mut objects = Vec::new();
    let mut running: Vec<(Child, String)> = Vec::new();
    let mut failure = None;
    for unit in run.units {
        let obj = format!("{}.{}", unit.strip_suffix(".cpp").unwrap_or(unit), if msvc { "obj" } else { "o" });
        let mut args = Vec::new();
        args.extend_from_slice(&tc.flags);
        if msvc {
            args.extend(strings(&["/c", unit, &format!("/Fo{}", obj)]));
        } else {
            args.extend(strings(&["-c", unit, "-o", &obj]));
        }
        let mut shown = format!("{} {} (in {})", joined(&tc.cxx), joined(&args), run.out_dir.display());
        if !tc.set_by.is_empty() {
            shown = format!("{}\n  set by: {}", shown, tc.set_by);
        }
        let spawned = tool(&tc.cxx[0], run.env).args(&tc.cxx[1..]).args(&args).current_dir(run.out_dir).stdin(Stdio::null()).spawn();
        match spawned {
            Ok(child) => running.push((child, shown)),
            Err(e) => {
                failure = Some(format!(
                    "cannot run the C++ compiler `{}` ({}).\n  command: {}\n  quillmark needs a C++20 compiler; {}",
                    tc.cxx[0],
                    e,
                    shown,
                    install_hint(run.host)
                ));
                break;
            }
        }
        objects.push(obj);
        if running.len() >= run.jobs {
            wait_first(&mut running, &mut failure);
        }
    }
    while !running.is_empty() {
        wait_first(&mut running, &mut failure);
    }
    match failure {
        Some(failure) => Err(failure),
        None => Ok(objects),
    }
}

/// Waits for the first compile of `running`; keeps its failure in `failure`
/// unless one is there.
fn wait_first(running: &mut Vec<(Child, String)>, failure: &mut Option<String>) {
    let (mut child, shown) = running.remove(0);
    let text = match child.wait() {
        Ok(s) if s.success() => return,
        Ok(s) => format!(
            "the C++ compiler failed ({}).\n  command: {}\n  quillmark needs a C++20 compiler; point CXX at another one \
             if this one is too old",
            s, shown
        ),
        Err(e) => format!("cannot wait for the C++ compiler ({}).\n  command: {}", e, shown),
    };
    if failure.is_none() {
        *failure = Some(text);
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
fn foreign(host: &str, path: &Path) -> Option<String> {
    let mut head = [0u8; 20];
    let mut file = std::fs::File::open(path).ok()?;
    if std::io::Read::read(&mut file, &mut head).ok()? < head.len() {
        return None;
    }
    let (format, code) = object_code(&head)?;
    let (host_format, host_name, host_code) = host_code(host)?;
    if format == host_format && code == host_code {
        return None;
    }
    let mut name = "another machine's";
    for machine in MACHINES {
        if machine.1[format] == code {
            name = machine.0;
        }
    }
    Some(if format == host_format {
        format!("{} objects, not {} ones", name, host_name)
    } else {
        format!("{} {} objects, not {} {} ones", name, FORMATS[format], host_name, FORMATS[host_format])
    })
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
    let arch = &host[..end];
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

/// The archivers to try, in order: the host's `AR` setting, else on MSVC
/// hosts the librarian of the compiler's kit, else `gcc-ar` and then `ar`.
///
/// GNU ar, asked for a symbol index, loads every linker plugin installed
/// (each LLVM's gold plugin brings the whole of its LLVM library, some tens
/// of milliseconds apiece), while gcc-ar names GCC's own plugin and no other:
/// the same archive, without that wait at the end of every clean build. The
/// objects only carry bitcode with `-flto`, which may be clang's: then `ar`,
/// which knows every plugin. Apple's linker reads only the index its own ar
/// writes: `ar` there.
fn archiver(host: &str, cross: bool, env: Env, tc: &Toolchain) -> Vec<Vec<String>> {
    if let Some((_, value)) = host_var(host, "AR", cross, env) {
        return vec![command_words(&value)];
    }
    if is_msvc(host) {
        return vec![windows::librarian(&tc.cxx)];
    }
    let mut all = Vec::new();
    if !has(host, "-apple-") && !has_flto(&tc.cxx) && !has_flto(&tc.flags) {
        all.push(vec!["gcc-ar".to_string()]);
    }
    all.push(vec!["ar".to_string()]);
    all
}

fn has_flto(words: &[String]) -> bool {
    for word in words {
        if word.starts_with("-flto") {
            return true;
        }
    }
    false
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

/// A command that runs `program`, found on the `PATH` of `env` (the
/// process's own in a build; the tests' made-up one).
fn tool(program: &str, env: Env) -> Command {
    let mut command = Command::new(program);
    if let Some(path) = env("PATH") {
        command.env("PATH", path);
    }
    command
}

// ---- link lines and the C++ runtime -----------------------------------------------

/// The lines that link the archive and the C++ runtime into the plug-in,
/// and those that run the script again when a variable it reads changes.
fn link_lines(host: &str, env: Env, tc: &Toolchain, out_dir: &Path, lines: &mut Vec<String>) -> Result<(), String> {
    lines.push(format!("rustc-link-search=native={}", out_dir.display()));
    lines.push("rustc-link-lib=static=quillmark_core".to_string());
    let mut words = Vec::new();
    words.extend_from_slice(&tc.cxx);
    words.extend_from_slice(&tc.flags);
    if let Some(rt) = cxx_runtime(host, env, &words) {
        if rt.statically {
            lines.extend(windows::static_runtime(host, &tc.cxx, &rt.name, env)?);
        } else {
            lines.push(format!("rustc-link-lib=dylib={}", rt.name));
        }
    }
    for var in &["CXX", "CXXFLAGS", "AR", "CXXSTDLIB"] {
        for name in host_var_names(host, var, false) {
            lines.push(format!("rerun-if-env-changed={}", name));
        }
    }
    if is_msvc(host) {
        lines.push("rerun-if-env-changed=VCToolsInstallDir".to_string());
    }
    Ok(())
}

/// A C++ runtime library to link.
#[cfg_attr(test, derive(Debug, PartialEq))]
pub(crate) struct Runtime {
    pub(crate) name: String,
    pub(crate) statically: bool,
}

/// The C++ runtime the plug-in links, from what the compiler uses: the host's
/// `CXXSTDLIB` setting if there is one (`CXXSTDLIB` itself in cross builds
/// too); none on MSVC hosts, whose objects name their runtime to the linker
/// themselves; else the last `-stdlib=` among the compiler's words and
/// flags, else the host's default: libc++ on Apple and the BSDs that use it
/// (`c++_shared` on Android), libstdc++ elsewhere. On `*-windows-gnu` hosts
/// it is linked statically, so that the plug-in needs no MinGW DLL when
/// rustc loads it.
pub(crate) fn cxx_runtime(host: &str, env: Env, words: &[String]) -> Option<Runtime> {
    let name = match host_var(host, "CXXSTDLIB", false, env) {
        Some((_, set)) => trimmed(&set).to_string(),
        None if is_msvc(host) => return None,
        None => match last_stdlib(words) {
            Some("libc++") => "c++".to_string(),
            Some(_) => "stdc++".to_string(),
            None if has(host, "android") => "c++_shared".to_string(),
            None if has(host, "apple") || has(host, "freebsd") || has(host, "openbsd") => "c++".to_string(),
            None => "stdc++".to_string(),
        },
    };
    Some(Runtime { name, statically: host.ends_with("-windows-gnu") })
}

/// The value of the last `-stdlib=` among `words`.
fn last_stdlib(words: &[String]) -> Option<&str> {
    let mut last = None;
    for word in words {
        if let Some(value) = word.strip_prefix("-stdlib=") {
            last = Some(value);
        }
    }
    last
}

// ---- string helpers ---------------------------------------------------------------
//
// Plain loops over bytes: the script is compiled unoptimized on every clean
// build of a user's crate, where each iterator adapter, standard search or
// parser it instantiates costs more to compile than these loops take to
// run on a few short names.

/// The words of `text`, split at ASCII white space.
fn words(text: &str) -> Vec<String> {
    let mut words = Vec::new();
    let mut start = 0;
    for end in 0..=text.len() {
        if end == text.len() || text.as_bytes()[end].is_ascii_whitespace() {
            if end > start {
                words.push(text[start..end].to_string());
            }
            start = end + 1;
        }
    }
    words
}

/// `text` without the ASCII white space at its ends.
fn trimmed(text: &str) -> &str {
    let (mut start, mut end) = (0, text.len());
    while start < end && text.as_bytes()[start].is_ascii_whitespace() {
        start += 1;
    }
    while end > start && text.as_bytes()[end - 1].is_ascii_whitespace() {
        end -= 1;
    }
    &text[start..end]
}

fn strings(items: &[&str]) -> Vec<String> {
    let mut strings = Vec::new();
    for item in items {
        strings.push(item.to_string());
    }
    strings
}

/// Whether `needle` stands in `text`.
fn has(text: &str, needle: &str) -> bool {
    has_bytes(text.as_bytes(), needle.as_bytes())
}

fn has_bytes(text: &[u8], needle: &[u8]) -> bool {
    for start in 0..(text.len() + 1).saturating_sub(needle.len()) {
        if &text[start..start + needle.len()] == needle {
            return true;
        }
    }
    needle.is_empty()
}

/// `text` with every `from` replaced by `to`.
fn swap(text: &str, from: char, to: char) -> String {
    let mut out = String::new();
    for c in text.chars() {
        out.push(if c == from { to } else { c });
    }
    out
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

/// The file name of a program without its folder and `.exe`, in lower case.
fn program_name(program: &str) -> String {
    let mut start = 0;
    for i in 0..program.len() {
        if program.as_bytes()[i] == b'/' || program.as_bytes()[i] == b'\\' {
            start = i + 1;
        }
    }
    let name = program[start..].to_ascii_lowercase();
    match name.strip_suffix(".exe") {
        Some(stem) => stem.to_string(),
        None => name,
    }
}

fn is_wrapper(program: &str) -> bool {
    let name = program_name(program);
    for wrapper in WRAPPERS {
        if name == *wrapper {
            return true;
        }
    }
    false
}
