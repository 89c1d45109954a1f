//! Compiles the C++ core into a static library linked into the plug-in.
//!
//! A proc macro runs on the host, so the compiler and flags are the host's:
//! the first of `CXX_<host>` (with `-` or `_`), `HOST_CXX` and `CXX` (the last
//! only when not cross-compiling, where it would be the target's), else `c++`;
//! flags likewise from `CXXFLAGS_<host>`, `HOST_CXXFLAGS`, `CXXFLAGS`,
//! appended after ours. `AR` is chosen the same way.

use std::env;
use std::path::{Path, PathBuf};
use std::process::{exit, Child, Command, Stdio};

const SOURCE_DIRS: &[&str] = &["src/platform", "src/lib", "src/attr", "src/fmt", "src/expand"];
const OPT_FLAGS: &[&str] = &["-Og"];
/// The core is compiled as this many unity translation units (one when cargo
/// gives the build a single job), each `#include`-ing a run of the sources
/// above (kept in directory order, split by size), compiled in parallel.
/// Every unit parses the core's headers and generates the code of the
/// templates it uses again, so a unit per file would cost nearly twice the
/// compiler time of one unit.
const UNITY_UNITS: usize = 2;

fn main() {
    let host = env::var("HOST").unwrap_or_default();
    let cross = env::var("TARGET").map(|t| t != host).unwrap_or(false);
    let out_dir = PathBuf::from(env::var_os("OUT_DIR").expect("OUT_DIR is set by cargo"));
    let root = PathBuf::from(env::var_os("CARGO_MANIFEST_DIR").expect("CARGO_MANIFEST_DIR is set by cargo"));

    let cxx = host_tool(&host, "CXX", cross).unwrap_or_else(|| "c++".to_string());
    let extra_flags = host_tool(&host, "CXXFLAGS", cross).unwrap_or_default();
    let ar = host_tool(&host, "AR", cross).unwrap_or_else(|| "ar".to_string());

    println!("cargo:rerun-if-changed=build.rs");
    let mut sources = Vec::new();
    for dir in SOURCE_DIRS {
        let dir = root.join(dir);
        println!("cargo:rerun-if-changed={}", dir.display());
        let mut entries: Vec<PathBuf> = match std::fs::read_dir(&dir) {
            Ok(rd) => rd.filter_map(|e| e.ok().map(|e| e.path())).collect(),
            // A stage with no sources yet has no directory in git.
            Err(e) if e.kind() == std::io::ErrorKind::NotFound => Vec::new(),
            Err(e) => fail(&format!("cannot read the core's sources in {}: {}", dir.display(), e)),
        };
        entries.sort();
        for path in entries {
            let ext = path.extension().and_then(|e| e.to_str());
            if ext == Some("cpp") || ext == Some("h") {
                println!("cargo:rerun-if-changed={}", path.display());
            }
            if ext == Some("cpp") {
                sources.push(path);
            }
        }
    }

    let mut flags: Vec<String> = ["-std=c++20", "-fPIC", "-fvisibility=hidden", "-fno-plt"]
        .iter()
        .chain(OPT_FLAGS)
        .map(|s| s.to_string())
        .collect();
    flags.push(format!("-I{}", root.join("src").display()));
    flags.extend(extra_flags.split_whitespace().map(String::from));

    let jobs = env::var("NUM_JOBS")
        .ok()
        .and_then(|n| n.parse::<usize>().ok())
        .unwrap_or_else(|| std::thread::available_parallelism().map(|n| n.get()).unwrap_or(1))
        .max(1);

    // With one job slot a second unit would only parse the headers again.
    let units = unity_units(&root.join("src"), &sources, UNITY_UNITS.min(jobs), &out_dir);

    // Compile the translation units in parallel, `jobs` at a time.
    let mut objects = Vec::new();
    let mut running: Vec<(Child, String)> = Vec::new();
    for src in &units {
        let stem = src.file_stem().unwrap_or_default().to_string_lossy();
        let obj = out_dir.join(format!("{}.o", stem));
        let mut cmd = Command::new(&cxx);
        cmd.args(&flags).arg("-c").arg(src).arg("-o").arg(&obj).stdin(Stdio::null());
        let shown = format!("{} {} -c {} -o {}", cxx, flags.join(" "), src.display(), obj.display());
        let child = cmd.spawn().unwrap_or_else(|e| {
            fail(&format!(
                "cannot run the C++ compiler `{}` ({}).\n  command: {}\n  quillmark needs a C++20 compiler; \
                 install one (g++ or clang++) or point CXX (or CXX_{}/HOST_CXX) at it, e.g. CXX=clang++",
                cxx, e, shown, host
            ))
        });
        running.push((child, shown));
        if running.len() >= jobs {
            wait_first(&mut running);
        }
        objects.push(obj);
    }
    while !running.is_empty() {
        wait_first(&mut running);
    }

    let lib = out_dir.join("libquillmark_core.a");
    let _ = std::fs::remove_file(&lib);
    let status = Command::new(&ar).arg("crs").arg(&lib).args(&objects).status();
    match status {
        Ok(s) if s.success() => {}
        Ok(s) => fail(&format!("`{} crs {}` failed ({}); point AR at a working archiver", ar, lib.display(), s)),
        Err(e) => fail(&format!("cannot run the archiver `{}` ({}); point AR at one, e.g. AR=llvm-ar", ar, e)),
    }

    println!("cargo:rustc-link-search=native={}", out_dir.display());
    println!("cargo:rustc-link-lib=static=quillmark_core");
    println!("cargo:rustc-link-lib=dylib={}", cxx_runtime(&host, &cxx));
    for var in ["CXX", "CXXFLAGS", "AR", "CXXSTDLIB"] {
        println!("cargo:rerun-if-env-changed={}", var);
        println!("cargo:rerun-if-env-changed=HOST_{}", var);
        println!("cargo:rerun-if-env-changed={}_{}", var, host);
        println!("cargo:rerun-if-env-changed={}_{}", var, host.replace('-', "_"));
    }
}

/// Writes the unity translation units into `out_dir` and returns their paths.
/// Sources are included by their path under `src` (which is on the include
/// path), so diagnostics name the original files.
fn unity_units(src_root: &Path, sources: &[PathBuf], count: usize, out_dir: &Path) -> Vec<PathBuf> {
    let sizes: Vec<u64> = sources.iter().map(|s| s.metadata().map(|m| m.len()).unwrap_or(0).max(1)).collect();
    let total: u64 = sizes.iter().sum();
    let count = count.clamp(1, sources.len().max(1));
    let mut units = Vec::new();
    let mut text = String::new();
    let mut done = 0u64;
    for (i, src) in sources.iter().enumerate() {
        let rel = src.strip_prefix(src_root).unwrap_or(src).to_string_lossy().replace('\\', "/");
        text.push_str(&format!("#include \"{}\"\n", rel));
        done += sizes[i];
        // Close the unit once it holds its share of the bytes, leaving at
        // least one file for every unit still to come.
        let share = total * (units.len() as u64 + 1) / count as u64;
        let left = sources.len() - i - 1;
        if i + 1 == sources.len() || (units.len() + 1 < count && (done >= share || left < count - units.len())) {
            let path = out_dir.join(format!("quillmark_core_{}.cpp", units.len()));
            if let Err(e) = std::fs::write(&path, &text) {
                fail(&format!("cannot write {}: {}", path.display(), e));
            }
            units.push(path);
            text.clear();
        }
    }
    units
}

/// The host's setting of `var`: `VAR_<host>`, `VAR_<host with _>`, `HOST_VAR`,
/// then `VAR` unless cross-compiling.
fn host_tool(host: &str, var: &str, cross: bool) -> Option<String> {
    let mut names = vec![format!("{}_{}", var, host), format!("{}_{}", var, host.replace('-', "_")), format!("HOST_{}", var)];
    if !cross {
        names.push(var.to_string());
    }
    names.iter().find_map(|n| env::var(n).ok().filter(|v| !v.trim().is_empty()))
}

/// The C++ runtime to link: `CXXSTDLIB` if set, else libc++ on the platforms
/// whose system compiler uses it, libstdc++ elsewhere.
fn cxx_runtime(host: &str, cxx: &str) -> String {
    if let Some(lib) = host_tool(host, "CXXSTDLIB", false) {
        return lib;
    }
    let name = Path::new(cxx).file_name().and_then(|n| n.to_str()).unwrap_or("");
    if host.contains("apple") || host.contains("freebsd") || host.contains("openbsd") || name.contains("libc++") {
        "c++".to_string()
    } else {
        "stdc++".to_string()
    }
}

fn wait_first(running: &mut Vec<(Child, String)>) {
    let (mut child, shown) = running.remove(0);
    match child.wait() {
        Ok(s) if s.success() => {}
        Ok(s) => fail(&format!(
            "the C++ compiler failed ({}).\n  command: {}\n  quillmark needs a C++20 compiler; point CXX at another one \
             (e.g. CXX=clang++) if this one is too old",
            s, shown
        )),
        Err(e) => fail(&format!("cannot wait for the C++ compiler ({}).\n  command: {}", e, shown)),
    }
}

fn fail(msg: &str) -> ! {
    eprintln!("error: quillmark: {}", msg);
    exit(1)
}
