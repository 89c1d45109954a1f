//! The declarations of `src/abi/abi.h`, every number and record as the
//! header has it (`tests/abi_header.rs` reads the header and checks each);
//! what the records mean is in `src/abi/wire.h`.

use proc_macro::Delimiter;

pub const IN_IDENT: u8 = 0;
pub const IN_PUNCT: u8 = 1;
pub const IN_LITERAL: u8 = 2;
pub const IN_OPEN: u8 = 3;
pub const IN_CLOSE: u8 = 4;

pub const SPACING_ALONE: u8 = 0;
pub const SPACING_JOINT: u8 = 1;

pub const DELIM_PAREN: u8 = 0;
pub const DELIM_BRACKET: u8 = 1;
pub const DELIM_BRACE: u8 = 2;
pub const DELIM_NONE: u8 = 3;

/// The code of a delimiter.
pub fn delimiter_code(d: Delimiter) -> u8 {
    match d {
        Delimiter::Parenthesis => DELIM_PAREN,
        Delimiter::Bracket => DELIM_BRACKET,
        Delimiter::Brace => DELIM_BRACE,
        Delimiter::None => DELIM_NONE,
    }
}

/// The delimiter of a code; `None` for a code the wire does not have.
/// (`tests/abi_header.rs` checks that the two read the same way.)
pub fn delimiter(code: u8) -> Option<Delimiter> {
    match code {
        DELIM_PAREN => Some(Delimiter::Parenthesis),
        DELIM_BRACKET => Some(Delimiter::Bracket),
        DELIM_BRACE => Some(Delimiter::Brace),
        DELIM_NONE => Some(Delimiter::None),
        _ => None,
    }
}

pub const OUT_IDENT: u8 = 0;
pub const OUT_PUNCT: u8 = 1;
pub const OUT_STR: u8 = 2;
pub const OUT_OPEN: u8 = 3;
pub const OUT_CLOSE: u8 = 4;
pub const OUT_COPY: u8 = 5;
pub const OUT_SOURCE: u8 = 6;
pub const OUT_SPAN: u8 = 7;
pub const NO_SYM: u16 = 0xffff;

/// Span handles: the two sites, then input token i at `SPAN_FIRST_INPUT + i`;
/// the bit marks a handle located at an input token with the call site's
/// resolution, and the most input tokens a call takes keeps every token's
/// handle below the bit.
pub const SPAN_CALL_SITE: u32 = 0;
pub const SPAN_MIXED_SITE: u32 = 1;
pub const SPAN_FIRST_INPUT: u32 = 2;
pub const SPAN_CALL_SITE_RESOLUTION: u32 = 0x8000_0000;
pub const MAX_INPUT_TOKENS: u32 = SPAN_CALL_SITE_RESOLUTION - SPAN_FIRST_INPUT;

/// The bit of `Input::options` for a crate without the standard library.
pub const OPTION_NO_STD: u32 = 1;

pub const OK: i32 = 0;
pub const PANIC: i32 = 1;
pub const INTERNAL: i32 = 2;

#[repr(C)]
pub struct InTok {
    pub kind: u8,
    pub flags: u8,
    pub reserved: u16,
    pub text_off: u32,
    pub text_len: u32,
}

#[repr(C)]
pub struct Input {
    pub toks: *const InTok,
    pub ntoks: usize,
    pub text: *const u8,
    pub text_len: usize,
    pub options: u32,
}

#[repr(C)]
pub struct OutTok {
    pub kind: u8,
    pub flags: u8,
    pub sym: u16,
    pub a: u32,
    pub b: u32,
    pub span: u32,
}

#[repr(C)]
pub struct Output {
    pub status: i32,
    pub toks: *const OutTok,
    pub ntoks: usize,
    pub text: *const u8,
    pub text_len: usize,
    pub owner: *mut core::ffi::c_void,
}

// The same newest kind, sizes and option bit as the core asserts
// (src/abi/abi.cpp), and the order of the sites the door's table of spans
// starts with (`Input::read`), in one assertion: each costs the compiler a
// constant evaluation on every build.
const _: () = assert!(
    OUT_SPAN == 7
        && SPAN_CALL_SITE == 0
        && SPAN_MIXED_SITE == 1
        && SPAN_FIRST_INPUT == 2
        && core::mem::size_of::<InTok>() == 12
        && core::mem::size_of::<OutTok>() == 16
        && core::mem::size_of::<Input>() == 5 * core::mem::size_of::<*const u8>()
        && OPTION_NO_STD == 1
        && core::mem::size_of::<Output>() == 6 * core::mem::size_of::<*const u8>()
);

extern "C" {
    pub fn quillmark_expand(input: *const Input, out: *mut Output) -> i32;
    pub fn quillmark_release(out: *mut Output);
}
