//! The build script's choices, driven with made-up environments: how it finds
//! the MSVC compiler (in a fake Visual Studio layout, with a fake vswhere),
//! which command compiles, which C++ runtime the plug-in links, and the
//! command lines and cargo instructions of whole builds for hosts this
//! machine is not (with fake compilers that log their arguments).
//!
//! The script is compiled into this test as a module: cargo runs no tests of
//! a build script itself.

#[allow(dead_code)]
#[path = "../build.rs"]
mod build_script;

use build_script::{build, compiler, cxx_runtime, Runtime};
use std::collections::HashMap;
use std::fs;
use std::path::{Path, PathBuf};

const MSVC: &str = "x86_64-pc-windows-msvc";

/// Variables of a made-up environment.
type Vars = Vec<(&'static str, String)>;

/// An environment of `(name, value)` pairs, with HOST and TARGET set to `host`.
fn env_of(host: &str, vars: &[(&str, String)]) -> HashMap<String, String> {
    let mut map: HashMap<String, String> = vars.iter().map(|(k, v)| (k.to_string(), v.clone())).collect();
    map.insert("HOST".into(), host.into());
    map.insert("TARGET".into(), host.into());
    map
}

fn lookup(map: &HashMap<String, String>) -> impl Fn(&str) -> Option<String> + '_ {
    move |name: &str| map.get(name).cloned()
}

/// A fresh scratch folder for one test.
fn scratch(name: &str) -> PathBuf {
    let dir = Path::new(env!("CARGO_TARGET_TMPDIR")).join("build_script").join(name);
    let _ = fs::remove_dir_all(&dir);
    fs::create_dir_all(&dir).unwrap();
    dir
}

fn touch(path: &Path) -> String {
    fs::create_dir_all(path.parent().unwrap()).unwrap();
    fs::write(path, "").unwrap();
    path.display().to_string()
}

#[cfg(unix)]
fn script(path: &Path, body: &str) -> String {
    use std::os::unix::fs::PermissionsExt;
    fs::create_dir_all(path.parent().unwrap()).unwrap();
    fs::write(path, format!("#!/bin/sh\n{}\n", body)).unwrap();
    fs::set_permissions(path, fs::Permissions::from_mode(0o755)).unwrap();
    path.display().to_string()
}

/// A Visual Studio install under `root` with two MSVC tools versions, of
/// which the default (named by the file the installer writes) is the older
/// one; returns the path of its x64 cl.exe.
fn fake_install(root: &Path) -> String {
    let build = root.join("VC/Auxiliary/Build");
    fs::create_dir_all(&build).unwrap();
    fs::write(build.join("Microsoft.VCToolsVersion.default.txt"), "14.38.33130\r\n").unwrap();
    touch(&root.join("VC/Tools/MSVC/14.40.33807/bin/Hostx64/x64/cl.exe"));
    touch(&root.join("VC/Tools/MSVC/14.38.33130/bin/Hostx64/x64/cl.exe"))
}

#[test]
fn msvc_compiler_discovery() {
    let dir = scratch("discovery");
    let on_path = dir.join("prompt/bin");
    let on_path_cl = touch(&on_path.join("cl.exe"));
    let path = std::env::join_paths([dir.join("empty"), on_path.clone()]).unwrap().into_string().unwrap();
    let empty_path = dir.join("empty").display().to_string();
    let tools = dir.join("tools");
    let tools_cl = touch(&tools.join("bin/Hostx64/x64/cl.exe"));
    touch(&tools.join("bin/Hostx86/x86/cl.exe"));
    touch(&tools.join("bin/Hostx64/arm64/cl.exe"));
    let tools = tools.display().to_string();
    let (x86_cl, arm_cl) = (format!("{}/bin/Hostx86/x86/cl.exe", tools), format!("{}/bin/Hostx64/arm64/cl.exe", tools));
    let vs_cl = fake_install(&dir.join("vs"));
    let no_vs = dir.join("no-vs").display().to_string();
    fs::create_dir_all(&no_vs).unwrap();

    let mut cases: Vec<(&str, &str, Vars, &str)> = vec![
        // CXX wins over everything found.
        ("CXX", MSVC, vec![("CXX", "clang-cl".into()), ("PATH", path.clone()), ("VCToolsInstallDir", tools.clone())], "clang-cl"),
        ("PATH", MSVC, vec![("PATH", path.clone()), ("VCToolsInstallDir", tools.clone())], &on_path_cl),
        ("prompt", MSVC, vec![("PATH", empty_path.clone()), ("VCToolsInstallDir", tools.clone())], &tools_cl),
        ("32-bit", "i686-pc-windows-msvc", vec![("VCToolsInstallDir", tools.clone())], &x86_cl),
        // Arm64 tools under an x64 host folder: older Visual Studios have no other.
        ("arm64", "aarch64-pc-windows-msvc", vec![("VCToolsInstallDir", tools.clone())], &arm_cl),
    ];
    #[cfg(unix)]
    let vswhere = {
        // Answers only the query for the newest install with the C++ tools.
        let body = format!(
            "case \"$*\" in *-latest*'-requires Microsoft.VisualStudio.Component.VC.Tools.x86.x64'*'-property installationPath'*) echo '{}';; esac",
            dir.join("vs").display()
        );
        for root in ["x86", "x64"] {
            script(&dir.join(root).join("Microsoft Visual Studio/Installer/vswhere.exe"), &body);
        }
        [dir.join("x86").display().to_string(), dir.join("x64").display().to_string()]
    };
    #[cfg(unix)]
    cases.extend(vec![
        ("vswhere", MSVC, vec![("ProgramFiles(x86)", vswhere[0].clone()), ("ProgramFiles", no_vs.clone())], vs_cl.as_str()),
        ("ProgramFiles", MSVC, vec![("ProgramFiles", vswhere[1].clone())], &vs_cl),
    ]);
    for (name, host, vars, want) in &cases {
        let env = env_of(host, vars);
        let got = compiler(host, false, &lookup(&env)).unwrap_or_else(|e| panic!("{}: {}", name, e));
        // Compared as paths: on Windows the separators differ.
        assert!(got.len() == 1 && Path::new(&got[0]) == Path::new(want), "{}: {:?}", name, got);
    }

    // Nothing found: the error names every place tried and what to set.
    let env = env_of(MSVC, &[("PATH", empty_path.clone()), ("ProgramFiles(x86)", no_vs.clone())]);
    let err = compiler(MSVC, false, &lookup(&env)).unwrap_err();
    for part in ["CXX_x86_64-pc-windows-msvc, HOST_CXX and CXX", "cl.exe on PATH", "VCToolsInstallDir: not set", "vswhere.exe: not under", "CXX=clang-cl"] {
        assert!(err.contains(part), "{:?} lacks {:?}", err, part);
    }
    #[cfg(unix)]
    {
        // A vswhere that knows no install with the C++ tools (it answers
        // only the x64 query), asked for arm64 ones.
        let env = env_of("aarch64-pc-windows-msvc", &[("ProgramFiles(x86)", vswhere[0].clone())]);
        let err = compiler("aarch64-pc-windows-msvc", false, &lookup(&env)).unwrap_err();
        assert!(err.contains("no Visual Studio with the C++ tools (Microsoft.VisualStudio.Component.VC.Tools.ARM64)"), "{}", err);
    }
}

#[test]
fn compiler_command_and_wrappers() {
    let dir = scratch("wrappers");
    let spaced = touch(&dir.join("Program Files/LLVM/bin/clang++"));
    let linux = "x86_64-unknown-linux-gnu";
    let cases: Vec<(Vars, Vec<&str>)> = vec![
        (vec![], vec!["c++"]),
        (vec![("CXX", "ccache g++".into())], vec!["ccache", "g++"]),
        (vec![("CXX", "  clang++  -stdlib=libc++ ".into())], vec!["clang++", "-stdlib=libc++"]),
        // A path with spaces that names a file is one program.
        (vec![("CXX", spaced.clone())], vec![&spaced]),
        (vec![("HOST_CXX", "clang++".into()), ("CXX", "g++".into())], vec!["clang++"]),
        // An empty setting counts as unset.
        (vec![("HOST_CXX", " ".into()), ("CXX", "g++".into())], vec!["g++"]),
        (vec![("CXX", "clang++".into()), ("RUSTC_WRAPPER", "/usr/bin/sccache".into())], vec!["/usr/bin/sccache", "clang++"]),
        (vec![("RUSTC_WRAPPER", "C:\\tools\\SCCACHE.EXE".into())], vec!["C:\\tools\\SCCACHE.EXE", "c++"]),
        // A setting that names its own wrapper is not wrapped again.
        (vec![("CXX", "ccache g++".into()), ("RUSTC_WRAPPER", "sccache".into())], vec!["ccache", "g++"]),
        (vec![("CXX", "/usr/bin/sccache clang++".into()), ("RUSTC_WRAPPER", "sccache".into())], vec!["/usr/bin/sccache", "clang++"]),
        // Other rustc wrappers do not compile C++.
        (vec![("RUSTC_WRAPPER", "/opt/bin/clippy-driver".into())], vec!["c++"]),
    ];
    for (vars, want) in cases {
        let env = env_of(linux, &vars);
        assert_eq!(compiler(linux, false, &lookup(&env)), Ok(want.iter().map(|s| s.to_string()).collect()), "{:?}", vars);
    }
    // A cross build leaves CXX to the target.
    let env = env_of(linux, &[("CXX", "aarch64-linux-gnu-g++".into())]);
    assert_eq!(compiler(linux, true, &lookup(&env)), Ok(vec!["c++".to_string()]));
}

#[test]
fn cxx_runtime_follows_the_compiler() {
    let linux = "x86_64-unknown-linux-gnu";
    let dylib = |name: &str| Some(Runtime { name: name.into(), statically: false });
    let cases: Vec<(&str, &[&str], Vars, Option<Runtime>)> = vec![
        (linux, &["c++", "-std=c++20"], vec![], dylib("stdc++")),
        (linux, &["clang++", "-stdlib=libc++"], vec![], dylib("c++")),
        // The last -stdlib= is the one the compiler uses.
        (linux, &["clang++", "-stdlib=libc++", "-stdlib=libstdc++"], vec![], dylib("stdc++")),
        (linux, &["clang++", "-stdlib=libc++"], vec![("CXXSTDLIB", "stdc++".into())], dylib("stdc++")),
        (linux, &["c++"], vec![("HOST_CXXSTDLIB", "c++abi".into())], dylib("c++abi")),
        // An empty setting counts as unset.
        (linux, &["clang++", "-stdlib=libc++"], vec![("HOST_CXXSTDLIB", " ".into())], dylib("c++")),
        ("aarch64-apple-darwin", &["c++"], vec![], dylib("c++")),
        ("aarch64-apple-darwin", &["g++-13", "-stdlib=libstdc++"], vec![], dylib("stdc++")),
        ("x86_64-unknown-freebsd", &["c++"], vec![], dylib("c++")),
        ("x86_64-unknown-netbsd", &["c++"], vec![], dylib("stdc++")),
        ("aarch64-linux-android", &["clang++"], vec![], dylib("c++_shared")),
        (MSVC, &["cl.exe", "/MD"], vec![], None),
        ("x86_64-pc-windows-gnu", &["g++"], vec![], Some(Runtime { name: "stdc++".into(), statically: true })),
    ];
    for (host, words, vars, want) in cases {
        let env = env_of(host, &vars);
        let words: Vec<String> = words.iter().map(|s| s.to_string()).collect();
        assert_eq!(cxx_runtime(host, &lookup(&env), &words), want, "{} {:?} {:?}", host, words, vars);
    }
}

/// A fake compiler in `dir/bin` that logs its arguments to `log` and writes
/// the file after -o or /Fo, or answers -print-file-name, or --version as
/// GCC does.
#[cfg(unix)]
fn fake_cxx(dir: &Path, log: &Path) -> String {
    fake_cxx_named(dir, "fake-cxx", "Copyright (C) 2022 Free Software Foundation, Inc.", log)
}

/// `fake_cxx` under another name, answering --version with `version`.
#[cfg(unix)]
fn fake_cxx_named(dir: &Path, name: &str, version: &str, log: &Path) -> String {
    script(
        &dir.join("bin").join(name),
        &format!(
            "echo \"cxx $*\" >> '{log}'\nprev=\nfor a; do case \"$a\" in /Fo*) : > \"${{a#/Fo}}\";; -print-file-name=*) echo '{dir}/gcc/'\"${{a#*=}}\"; exit;; --version) echo '{version}'; exit;; esac\n  [ \"$prev\" = -o ] && : > \"$a\"; prev=$a; done",
            log = log.display(),
            dir = dir.display(),
            version = version
        ),
    )
}

/// The compile command lines of a fake compiler's log.
fn compiles(logged: &str) -> Vec<&str> {
    logged.lines().filter(|l| l.starts_with("cxx ") && !l.contains("-print-file-name") && !l.ends_with(" --version")).collect()
}

/// Whole builds for other hosts, with a fake compiler and archiver that log
/// their arguments and write the files they are asked for.
#[cfg(unix)]
#[test]
fn builds_for_each_host() {
    struct Host {
        triple: &'static str,
        features: &'static str,
        compile: &'static [&'static str],
        not_in_compile: &'static [&'static str],
        archive: &'static str,
        links: &'static [&'static str],
    }
    let hosts = [
        Host {
            triple: "x86_64-unknown-linux-gnu",
            features: "fxsr,sse,sse2",
            compile: &["-std=c++20", "-fPIC", "-fvisibility=hidden", "-fno-plt", "-Og -fno-guess-branch-probability", "-c quillmark_core_0.cpp -o quillmark_core_0.o"],
            not_in_compile: &["/"],
            archive: "crs libquillmark_core.a quillmark_core_0.o quillmark_core_1.o",
            links: &["rustc-link-lib=static=quillmark_core", "rustc-link-lib=dylib=stdc++"],
        },
        Host {
            triple: MSVC,
            features: "fxsr,sse,sse2",
            compile: &["/nologo /std:c++20 /EHsc", "/MD", "/O1", "/c quillmark_core_1.cpp /Foquillmark_core_1.obj"],
            not_in_compile: &["/MT", "/MDd", " -"],
            archive: "/NOLOGO /OUT:quillmark_core.lib quillmark_core_0.obj quillmark_core_1.obj",
            links: &["rustc-link-lib=static=quillmark_core"],
        },
        Host {
            triple: MSVC,
            features: "fxsr,sse,sse2,crt-static",
            compile: &["/MT"],
            not_in_compile: &["/MD", "/MTd"],
            archive: "/OUT:quillmark_core.lib",
            links: &["rustc-link-lib=static=quillmark_core"],
        },
        Host {
            triple: "x86_64-pc-windows-gnu",
            features: "fxsr,sse,sse2",
            compile: &["-std=c++20", "-fvisibility=hidden", "-Og -fno-guess-branch-probability"],
            not_in_compile: &["-fPIC", "-fno-plt", "/"],
            archive: "crs libquillmark_core.a",
            links: &["rustc-link-lib=static=stdc++", "rustc-link-arg=-static-libgcc"],
        },
    ];
    let dir = scratch("hosts");
    let log = dir.join("log");
    let root = env!("CARGO_MANIFEST_DIR");
    let cxx = fake_cxx(&dir, &log);
    // The MinGW build goes through a wrapper, which only compiling needs.
    let wrapper = script(&dir.join("bin/ccache"), &format!("echo \"wrap $*\" >> '{}'\nexec \"$@\"", log.display()));
    // Named lib.exe so that its options are lib.exe's on MSVC hosts.
    let archive = format!("echo \"ar $*\" >> '{}'\nfor a; do case \"$a\" in /OUT:*) : > \"${{a#/OUT:}}\";; *.a) : > \"$a\";; esac; done", log.display());
    let ar = script(&dir.join("bin/ar"), &archive);
    let lib = script(&dir.join("bin/lib.exe"), &archive);
    for host in &hosts {
        let out = scratch(&format!("hosts-out-{}-{}", host.triple, host.features.len()));
        let _ = fs::remove_file(&log);
        let msvc = host.triple.ends_with("msvc");
        let mingw = host.triple.ends_with("windows-gnu");
        let vars = vec![
            ("OUT_DIR", out.display().to_string()),
            ("CARGO_MANIFEST_DIR", root.to_string()),
            ("NUM_JOBS", "2".to_string()),
            ("CARGO_CFG_TARGET_FEATURE", host.features.to_string()),
            ("CXX", if mingw { format!("{} {}", wrapper, cxx) } else { cxx.clone() }),
            ("AR", if msvc { lib.clone() } else { ar.clone() }),
        ];
        let env = env_of(host.triple, &vars);
        let lines = build(&lookup(&env)).unwrap_or_else(|e| panic!("{}: {}", host.triple, e));
        let logged = fs::read_to_string(&log).unwrap();
        let compiles = compiles(&logged);
        assert_eq!(compiles.len(), 2, "{}: {}", host.triple, logged);
        let all = compiles.join("\n");
        for part in host.compile {
            assert!(all.contains(part), "{} compiles lack {:?}:\n{}", host.triple, part, all);
        }
        // The include path is the only path on the command lines.
        let ours = all.replace(&format!("{}/src", root), "SRC");
        for part in host.not_in_compile {
            assert!(!ours.contains(part), "{} compiles hold {:?}:\n{}", host.triple, part, all);
        }
        let archived = logged.lines().find(|l| l.starts_with("ar ")).expect("the archiver ran");
        assert!(archived.contains(host.archive), "{}: {}", host.triple, archived);
        let lib_name = if msvc { "quillmark_core.lib" } else { "libquillmark_core.a" };
        assert!(out.join(lib_name).is_file(), "{}: no {}", host.triple, lib_name);
        assert!(lines.contains(&format!("rustc-link-search=native={}", out.display())));
        // cargo scans this folder through its subfolders: an edited header
        // or a new source reruns the script.
        assert!(lines.contains(&format!("rerun-if-changed={}/src", root)), "{:?}", lines);
        for link in host.links {
            assert!(lines.contains(&link.to_string()), "{} lacks {:?}: {:?}", host.triple, link, lines);
        }
        let runtimes: Vec<&String> = lines.iter().filter(|l| l.starts_with("rustc-link-lib=") && !l.ends_with("=quillmark_core")).collect();
        assert_eq!(runtimes.len(), host.links.iter().filter(|l| l.starts_with("rustc-link-lib=") && !l.ends_with("=quillmark_core")).count(), "{}: {:?}", host.triple, runtimes);
        if mingw {
            assert!(lines.contains(&format!("rustc-link-search=native={}/gcc", dir.display())), "{:?}", lines);
            let wrapped: Vec<&str> = logged.lines().filter(|l| l.starts_with("wrap ") && !l.ends_with(" --version")).collect();
            assert!(wrapped.len() == 2 && wrapped.iter().all(|l| l.contains(" -c ")), "{}", logged);
        }
    }
}

/// GCC's passes that the core does without are turned off for GCC alone:
/// clang refuses the options, and a compiler whose `--version` says nothing
/// of GCC gets none of them.
#[cfg(unix)]
#[test]
fn gcc_passes_for_gcc_only() {
    let dir = scratch("gcc-passes");
    let log = dir.join("log");
    let ar = script(&dir.join("bin/ar"), "for a; do case \"$a\" in *.a) : > \"$a\";; esac; done");
    let cases = [
        ("g++", "g++ (Debian 12.2.0-14) 12.2.0\nCopyright (C) 2022 Free Software Foundation, Inc.", true),
        ("clang++", "Debian clang version 14.0.6", false),
        ("apple-c++", "Apple clang version 15.0.0 (clang-1500.1.0.2.5)", false),
    ];
    for (name, version, gcc) in cases {
        let _ = fs::remove_file(&log);
        let out = scratch(&format!("gcc-passes-{}", name));
        let vars = vec![
            ("OUT_DIR", out.display().to_string()),
            ("CARGO_MANIFEST_DIR", env!("CARGO_MANIFEST_DIR").to_string()),
            ("NUM_JOBS", "2".to_string()),
            ("CXX", fake_cxx_named(&dir, name, version, &log)),
            ("AR", ar.clone()),
        ];
        build(&lookup(&env_of("x86_64-unknown-linux-gnu", &vars))).unwrap_or_else(|e| panic!("{}: {}", name, e));
        let logged = fs::read_to_string(&log).unwrap();
        let compiles = compiles(&logged);
        assert_eq!(compiles.len(), 2, "{}: {}", name, logged);
        for line in compiles {
            assert_eq!(line.contains(" -Og -fno-guess-branch-probability -fno-forward-propagate "), gcc, "{}: {}", name, line);
            assert_eq!(line.matches(" -fno-").count(), if gcc { 10 } else { 1 }, "{}: {}", name, line);
        }
    }
}

/// Without `AR`, gcc-ar makes the archive (GNU ar, asked for an index, loads
/// every linker plugin installed; gcc-ar only GCC's), and ar when there is no
/// gcc-ar, when it fails, or when the objects may be clang's bitcode.
#[cfg(unix)]
#[test]
fn archiver_is_gcc_ar_then_ar() {
    let dir = scratch("archivers");
    let log = dir.join("log");
    let cxx = fake_cxx(&dir, &log);
    let archiver = |name: &str, status: u8| format!("echo \"{} $*\" >> '{}'\n: > \"$2\"\nexit {}", name, log.display(), status);
    script(&dir.join("plain/ar"), &archiver("ar", 0));
    script(&dir.join("both/ar"), &archiver("ar", 0));
    script(&dir.join("both/gcc-ar"), &archiver("gcc-ar", 0));
    script(&dir.join("broken/ar"), &archiver("ar", 0));
    script(&dir.join("broken/gcc-ar"), &archiver("gcc-ar", 1));
    let linux = "x86_64-unknown-linux-gnu";
    let cases: &[(&str, &str, &str, &[&str])] = &[
        (linux, "plain", "", &["ar crs libquillmark_core.a"]),
        (linux, "both", "", &["gcc-ar crs libquillmark_core.a"]),
        (linux, "broken", "", &["gcc-ar crs", "ar crs libquillmark_core.a"]),
        (linux, "both", "-O2 -flto=thin", &["ar crs libquillmark_core.a"]),
        ("aarch64-apple-darwin", "both", "", &["ar crs libquillmark_core.a"]),
    ];
    for (host, folder, cxxflags, want) in cases {
        let out = scratch(&format!("archivers-{}-{}-{}", host, folder, cxxflags.len()));
        let _ = fs::remove_file(&log);
        let vars = vec![
            ("OUT_DIR", out.display().to_string()),
            ("CARGO_MANIFEST_DIR", env!("CARGO_MANIFEST_DIR").to_string()),
            ("CXX", cxx.clone()),
            ("CXXFLAGS", cxxflags.to_string()),
            ("PATH", dir.join(folder).display().to_string()),
        ];
        build(&lookup(&env_of(host, &vars))).unwrap_or_else(|e| panic!("{} {}: {}", host, folder, e));
        let logged = fs::read_to_string(&log).unwrap();
        let archived: Vec<&str> = logged.lines().filter(|l| !l.starts_with("cxx ")).collect();
        assert_eq!(archived.len(), want.len(), "{} {:?}: {}", folder, cxxflags, logged);
        for (line, want) in archived.iter().zip(want.iter()) {
            assert!(line.starts_with(want), "{} {:?}: {:?} is not {:?}", folder, cxxflags, line, want);
        }
        assert!(out.join("libquillmark_core.a").is_file());
    }
    // With neither, the error names the last one tried and what to set.
    let out = scratch("archivers-none");
    let vars = vec![
        ("OUT_DIR", out.display().to_string()),
        ("CARGO_MANIFEST_DIR", env!("CARGO_MANIFEST_DIR").to_string()),
        ("CXX", cxx.clone()),
        ("PATH", dir.join("nowhere").display().to_string()),
    ];
    let err = build(&lookup(&env_of(linux, &vars))).unwrap_err();
    assert!(err.starts_with("cannot run the archiver `ar`") && err.contains("AR=llvm-ar"), "{}", err);
}

/// The first bytes of objects of a few machines (as much as the build
/// script reads of an object).
const X86_64_ELF: &[u8] = b"\x7fELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x01\0\x3e\0";
const S390X_ELF: &[u8] = b"\x7fELF\x02\x02\x01\0\0\0\0\0\0\0\0\0\0\x01\0\x16";
const ARM64_MACHO: &[u8] = b"\xcf\xfa\xed\xfe\x0c\0\0\x01\0\0\0\0\0\0\0\0\0\0\0\0";
const X86_64_MACHO: &[u8] = b"\xcf\xfa\xed\xfe\x07\0\0\x01\x03\0\0\0\0\0\0\0\0\0\0\0";
const X86_64_COFF: &[u8] = b"\x64\x86\x05\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0";
const BITCODE: &[u8] = b"BC\xc0\xde\x35\x14\0\0\x05\0\0\0\x62\x0c\x30\x24\x4a\x59\xbe\x66";

/// A fake compiler `dir/name` that logs `compile NAME` for each compile,
/// fails on the argument `refuse`, and writes `object` (its header) to the
/// file after -o.
#[cfg(unix)]
fn object_writer(dir: &Path, name: &str, object: &[u8], refuse: &str, log: &Path) -> String {
    let printf: String = object.iter().map(|b| format!("\\{:03o}", b)).collect();
    let tool = Path::new(name).file_name().unwrap().to_string_lossy().into_owned();
    script(
        &dir.join(name),
        &format!(
            "prev=\nfor a; do case \"$a\" in {refuse}) echo \"{tool}: error: unknown $a\" >&2; exit 1;; -print-file-name=*) echo '{dir}/gcc/'\"${{a#*=}}\"; exit;; --version) exit;; esac\n  \
             [ \"$prev\" = -o ] && printf '{printf}' > \"$a\"; prev=$a; done\necho \"compile {tool}\" >> '{log}'",
            refuse = refuse,
            tool = tool,
            dir = dir.display(),
            printf = printf,
            log = log.display()
        ),
    )
}

/// The unsuffixed CXX and CXXFLAGS are often the target's in cross setups:
/// when they make another machine's objects, or make the compiler fail,
/// the core is compiled again without them, with one warning that names
/// them; what the `HOST_` forms choose is kept (with a warning when its
/// objects cannot link). Fake compilers write the headers of other
/// machines' objects, and the host's `c++` refuses `-march=z13`.
#[cfg(unix)]
#[test]
fn unsuffixed_settings_for_another_machine() {
    let dir = scratch("machines");
    let log = dir.join("log");
    let (linux, mac, mingw) = ("x86_64-unknown-linux-gnu", "aarch64-apple-darwin", "x86_64-pc-windows-gnu");
    let s390x = object_writer(&dir, "cross/s390x-linux-gnu-g++", S390X_ELF, "-never", &log);
    let elf = object_writer(&dir, "cross/x86_64-linux-gnu-g++", X86_64_ELF, "-never", &log);
    let macho = object_writer(&dir, "cross/o64-clang++", X86_64_MACHO, "-never", &log);
    let bitcode = object_writer(&dir, "cross/clang++", BITCODE, "-never", &log);
    // The host's default compiler, by host.
    for (folder, object) in [("linux", X86_64_ELF), ("mac", ARM64_MACHO), ("mingw", X86_64_COFF)] {
        object_writer(&dir, &format!("{}/c++", folder), object, "-march=z13", &log);
    }
    script(&dir.join("tools/ar"), "for a; do case \"$a\" in *.a) : > \"$a\";; esac; done");
    let path = |folder: &str| format!("{}:{}", dir.join(folder).display(), dir.join("tools").display());
    let z13 = || "-march=z13".to_string();

    // (case, host, default compiler's folder, variables, compilers run, the
    // warning's or else the error's parts; none: no warning)
    type Case<'a> = (&'a str, &'a str, &'a str, Vars, &'a str, Result<&'a [&'a str], &'a [&'a str]>);
    let cases: Vec<Case> = vec![
        (
            "CXX of another machine",
            linux,
            "linux",
            vec![("CXX", s390x.clone())],
            "s390x-linux-gnu-g++ s390x-linux-gnu-g++ c++ c++",
            Ok(&["the C++ compiler (CXX=", "-linux-gnu-g++) makes s390x objects, not x86_64 ones; built quillmark's core without CXX, with `c++`.", "set HOST_CXX/CXX_x86_64-unknown-linux-gnu for it"]),
        ),
        (
            "CXX and CXXFLAGS of another machine",
            linux,
            "linux",
            vec![("CXX", s390x.clone()), ("CXXFLAGS", z13())],
            "s390x-linux-gnu-g++ s390x-linux-gnu-g++ c++ c++",
            Ok(&["CXXFLAGS=-march=z13) makes s390x objects", "without CXX and CXXFLAGS", "HOST_CXX/CXX_x86_64-unknown-linux-gnu and HOST_CXXFLAGS/CXXFLAGS_x86_64-unknown-linux-gnu"]),
        ),
        (
            "CXXFLAGS that the host's compiler refuses",
            linux,
            "linux",
            vec![("CXXFLAGS", z13())],
            "c++ c++",
            Ok(&["the C++ compiler `c++` (CXXFLAGS=-march=z13) fails; built quillmark's core without CXXFLAGS, with `c++`.", "set HOST_CXXFLAGS/CXXFLAGS_x86_64"]),
        ),
        // Set for the host on purpose: kept, and the link error that follows
        // is not the script's to hide, but the warning names the variable.
        (
            "HOST_CXX of another machine",
            linux,
            "linux",
            vec![("HOST_CXX", s390x.clone()), ("CXX", "c++".into())],
            "s390x-linux-gnu-g++ s390x-linux-gnu-g++",
            Ok(&["the C++ compiler (HOST_CXX=", "makes s390x objects, not x86_64 ones: linking quillmark's plug-in will fail; point HOST_CXX/CXX_x86_64-unknown-linux-gnu"]),
        ),
        (
            "HOST_CXXFLAGS that the host's compiler refuses",
            linux,
            "linux",
            vec![("HOST_CXXFLAGS", z13()), ("CXXFLAGS", "-O1".into())],
            "",
            Err(&["the C++ compiler failed (exit status: 1)", "set by: HOST_CXXFLAGS=-march=z13\n"]),
        ),
        (
            "CXX of another machine, and no host compiler",
            linux,
            "nowhere",
            vec![("CXX", s390x.clone())],
            "s390x-linux-gnu-g++ s390x-linux-gnu-g++",
            Err(&["(CXX=", "makes s390x objects, not x86_64 ones\n  and without CXX: cannot run the C++ compiler `c++`"]),
        ),
        ("CXX for the host: nothing changes", linux, "linux", vec![("CXX", elf.clone()), ("CXXFLAGS", "-O1".into())], "x86_64-linux-gnu-g++ x86_64-linux-gnu-g++", Ok(&[])),
        // Bitcode (-flto) and other headers the check cannot read fit.
        ("bitcode", linux, "linux", vec![("CXX", bitcode.clone())], "clang++ clang++", Ok(&[])),
        ("Mach-O", mac, "mac", vec![("CXX", macho.clone())], "o64-clang++ o64-clang++ c++ c++", Ok(&["makes x86_64 objects, not aarch64 ones; built"])),
        ("COFF", mingw, "mingw", vec![("CXX", elf.clone())], "x86_64-linux-gnu-g++ x86_64-linux-gnu-g++ c++ c++", Ok(&["makes x86_64 ELF objects, not x86_64 COFF ones; built"])),
    ];
    for (name, host, folder, vars, ran, want) in cases {
        let out = scratch(&format!("machines-{}", name.replace(' ', "-")));
        let _ = fs::remove_file(&log);
        let mut vars = vars;
        vars.extend(vec![
            ("OUT_DIR", out.display().to_string()),
            ("CARGO_MANIFEST_DIR", env!("CARGO_MANIFEST_DIR").to_string()),
            ("NUM_JOBS", "2".to_string()),
            ("PATH", path(folder)),
        ]);
        let got = build(&lookup(&env_of(host, &vars)));
        let logged = fs::read_to_string(&log).unwrap_or_default();
        let compiled: Vec<&str> = logged.lines().filter_map(|l| l.strip_prefix("compile ")).collect();
        assert_eq!(compiled.join(" "), ran, "{}", name);
        match (got, want) {
            (Ok(lines), Ok(parts)) => {
                let warnings: Vec<&String> = lines.iter().filter(|l| l.starts_with("warning=")).collect();
                assert_eq!(warnings.len(), if parts.is_empty() { 0 } else { 1 }, "{}: {:?}", name, warnings);
                for part in parts {
                    assert!(warnings[0].contains(part), "{}: {:?} lacks {:?}", name, warnings[0], part);
                }
                assert!(!warnings.iter().any(|w| w.contains('\n')), "{}: a warning of more than one line", name);
                // The objects left to archive are the last compiler's.
                let last = match compiled.last().copied() {
                    Some("s390x-linux-gnu-g++") => S390X_ELF,
                    Some("c++") if folder == "mac" => ARM64_MACHO,
                    Some("c++") if folder == "mingw" => X86_64_COFF,
                    Some("clang++") => BITCODE,
                    _ => X86_64_ELF,
                };
                assert_eq!(fs::read(out.join("quillmark_core_1.o")).unwrap(), last, "{}", name);
                assert!(lines.contains(&"rustc-link-lib=static=quillmark_core".to_string()), "{}", name);
            }
            (Err(err), Err(parts)) => {
                for part in parts {
                    assert!(err.contains(part), "{}: {:?} lacks {:?}", name, err, part);
                }
            }
            (got, _) => panic!("{}: {:?}", name, got),
        }
    }
}
