//! The door between the compiler and the C++ core: the item flattened into
//! the input records (`input`), the call, and the output records turned back
//! into the compiler's tokens (`rebuild`). The records and their rules:
//! `src/abi/wire.h`.
//!
//! A proc-macro crate is compiled without optimization in a default build,
//! and on every clean build of a user's crate before any derive can run, so
//! the door is written for the compiler's work as much as for its own: these
//! loops run once per token of every item (slices with built-in indexing, few
//! calls per token), and every generic it touches is compiled here again. So
//! the trees of the handles and of the groups share one element type, streams
//! are joined one way (`Extend`), nothing is formatted but the tokens' text,
//! the per-token functions borrow what their callers own (see
//! `rebuild::Builder`), and the empty vectors they start from are constants
//! (a `Vec::new` call is one more generic per element type, which costs the
//! compiler more than evaluating the constant). bench/RESULTS.md has the
//! measurements.

mod abi;
mod input;
mod rebuild;

use input::Input;
use proc_macro::TokenStream;

/// Expands one item: the whole derive, from the compiler's tokens to the
/// compiler's tokens, or the core's panic as a panic with its message.
pub fn expand(input: TokenStream) -> TokenStream {
    let mut input = Input::read(input);
    match call(&mut input) {
        Ok(ts) => ts,
        Err(msg) => panic!("{}", msg),
    }
}

/// The core's output for `input`, or the message of the panic that stands
/// for it: copied before the output is released, raised after.
fn call(input: &mut Input) -> Result<TokenStream, String> {
    let mut out = abi::Output {
        status: abi::OK,
        toks: core::ptr::null(),
        ntoks: 0,
        text: core::ptr::null(),
        text_len: 0,
        owner: core::ptr::null_mut(),
    };
    let raw = abi::Input {
        toks: input.toks.as_ptr(),
        ntoks: input.toks.len(),
        text: input.text.as_ptr(),
        text_len: input.text.len(),
        // The user's crate goes without the standard library when it turns
        // the feature off; the core then leaves `std` out of the output.
        options: if cfg!(feature = "std") { 0 } else { abi::OPTION_NO_STD },
    };
    // SAFETY: `raw` points into `input`, alive for the call; the core fills
    // `out`, which stays valid until `quillmark_release`.
    unsafe { abi::quillmark_expand(&raw, &mut out) };
    // SAFETY: the core hands back `ntoks` records and `text_len` bytes,
    // owned by `out.owner` until released below.
    let result = match unsafe { (slice(out.toks, out.ntoks), slice(out.text, out.text_len)) } {
        (Some(toks), Some(text)) => match core::str::from_utf8(text) {
            Ok(text) => match out.status {
                abi::OK => match rebuild::rebuild(&mut input.handles, &input.toks, toks, text) {
                    Ok(ts) => Ok(ts),
                    Err(what) => Err(corrupt(what)),
                },
                abi::PANIC | abi::INTERNAL => {
                    let mut msg = String::new();
                    if out.status == abi::INTERNAL {
                        msg.push_str("quillmark: internal error: ");
                    }
                    msg.push_str(text);
                    Err(msg)
                }
                _ => Err(corrupt("status")),
            },
            Err(_) => Err(corrupt("text encoding")),
        },
        _ => Err(corrupt("null pointer")),
    };
    // SAFETY: `out` came from `quillmark_expand` and is released once.
    unsafe { abi::quillmark_release(&mut out) };
    result
}

/// The `len` elements at `ptr`; `None` for a null pointer with a nonzero
/// length, which no output of the core has.
unsafe fn slice<'a, T>(ptr: *const T, len: usize) -> Option<&'a [T]> {
    if len == 0 {
        Some(&[])
    } else if ptr.is_null() {
        None
    } else {
        // SAFETY: the caller vouches for `len` elements at `ptr`.
        Some(unsafe { core::slice::from_raw_parts(ptr, len) })
    }
}

/// The message of a fault in the core's output.
fn corrupt(what: &str) -> String {
    let mut msg = String::new();
    msg.push_str("quillmark: internal error: malformed output from the core (");
    msg.push_str(what);
    msg.push(')');
    msg
}
