//! The user crate `tests/no_std` built as for a target without the standard
//! library. No such target's libraries can be installed here, but rustc
//! behaves as on one when its sysroot holds only `core`, `alloc` and
//! `compiler_builtins` (`KEPT`): `extern crate std;` fails with E0463.
//! Cargo is given `--target` the host, so that the flags that name that
//! sysroot reach the user's crate only, while the plug-in and its build
//! script are built for the host with the toolchain's own sysroot, as in a
//! real cross build.

use std::path::{Path, PathBuf};
use std::process::Command;

/// The host's target triple, from `rustc -vV`.
pub fn host() -> String {
    let out = Command::new(super::rustc()).arg("-vV").output().expect("rustc runs");
    let text = String::from_utf8_lossy(&out.stdout).into_owned();
    let line = text.lines().find(|l| l.starts_with("host: ")).expect("rustc -vV names the host");
    line["host: ".len()..].trim().to_string()
}

/// What a sysroot for a target without the standard library holds: `core`,
/// `alloc`, `compiler_builtins` and, on toolchains whose `compiler_builtins`
/// reaches `core` through it (Rust 1.63), the shim `rustc_std_workspace_core`.
const KEPT: [&str; 4] = ["libcore-", "liballoc-", "libcompiler_builtins-", "librustc_std_workspace_core-"];

/// A sysroot made of the toolchain's libraries named in `KEPT` for `host`,
/// in `dir` (made again each time, so that it follows the toolchain).
/// Linked where the file system allows it: the metadata of `core` alone is
/// tens of megabytes.
pub fn reduced_sysroot(dir: &Path, host: &str) -> PathBuf {
    let out = Command::new(super::rustc()).args(["--print", "sysroot"]).output().expect("rustc runs");
    let sysroot = PathBuf::from(String::from_utf8_lossy(&out.stdout).trim());
    let from = sysroot.join("lib/rustlib").join(host).join("lib");
    let to = dir.join("lib/rustlib").join(host).join("lib");
    let _ = std::fs::remove_dir_all(dir);
    std::fs::create_dir_all(&to).unwrap();
    let mut copied = 0;
    for entry in std::fs::read_dir(&from).expect("the toolchain's libraries").flatten() {
        let name = entry.file_name().to_string_lossy().into_owned();
        if KEPT.iter().any(|p| name.starts_with(p)) {
            let dst = to.join(&name);
            if std::fs::hard_link(entry.path(), &dst).is_err() {
                std::fs::copy(entry.path(), &dst).unwrap();
            }
            copied += 1;
        }
    }
    assert!(copied >= 3, "core, alloc and compiler_builtins in {}", from.display());
    dir.to_path_buf()
}

/// `cargo SUBCOMMAND` of `tests/no_std` for the host, with the reduced
/// sysroot for the user's crate and the target directory `name` of its own
/// under the tests' scratch directory; add the arguments after it.
pub fn cargo(subcommand: &str, name: &str) -> Command {
    let host = host();
    let scratch = Path::new(env!("CARGO_TARGET_TMPDIR")).join(name);
    let sysroot = reduced_sysroot(&scratch.join("sysroot"), &host);
    let cargo = std::env::var("CARGO").unwrap_or_else(|_| "cargo".to_string());
    // Built from a copy, since cargo writes a lock file beside the manifest
    // and one toolchain's lock file is not always another's to read (the
    // cargo of Rust 1.63 reads no version 4).
    let root = env!("CARGO_MANIFEST_DIR");
    let fixture = Path::new(root).join("tests/no_std");
    let copy = scratch.join("crate");
    std::fs::create_dir_all(copy.join("src")).unwrap();
    let toml = std::fs::read_to_string(fixture.join("Cargo.toml")).unwrap();
    assert!(toml.contains("path = \"../..\""), "tests/no_std/Cargo.toml names the package as ../..");
    let toml = toml.replace("path = \"../..\"", &format!("path = '{}'", root));
    std::fs::write(copy.join("Cargo.toml"), toml).unwrap();
    std::fs::copy(fixture.join("src/lib.rs"), copy.join("src/lib.rs")).unwrap();
    let manifest = copy.join("Cargo.toml");
    let mut cmd = Command::new(cargo);
    cmd.args([subcommand, "--offline", "--quiet", "--target", &host, "--manifest-path"])
        .arg(manifest)
        .env("CARGO_TARGET_DIR", target_dir(name))
        // The encoded form: a path with a space stays one argument.
        .env("CARGO_ENCODED_RUSTFLAGS", format!("--sysroot={}", sysroot.display()))
        .env_remove("RUSTFLAGS")
        .env_remove("CARGO_BUILD_TARGET")
        .env_remove("CARGO_BUILD_RUSTFLAGS");
    cmd
}

/// The target directory of `cargo(_, name)`: the user crate's build is in
/// `HOST/debug`, the plug-in's in `debug/deps`.
pub fn target_dir(name: &str) -> PathBuf {
    Path::new(env!("CARGO_TARGET_TMPDIR")).join(name).join("target")
}
