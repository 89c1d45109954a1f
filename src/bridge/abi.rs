//! The declarations of `src/abi/abi.h`; what the records mean is in
//! `src/abi/wire.h`.

pub const IN_IDENT: u8 = 0;
pub const IN_PUNCT: u8 = 1;
pub const IN_LITERAL: u8 = 2;
pub const IN_OPEN: u8 = 3;
pub const IN_CLOSE: u8 = 4;

pub const OUT_IDENT: u8 = 0;
pub const OUT_PUNCT: u8 = 1;
pub const OUT_STR: u8 = 2;
pub const OUT_OPEN: u8 = 3;
pub const OUT_CLOSE: u8 = 4;
pub const OUT_COPY: u8 = 5;
pub const OUT_SOURCE: u8 = 6;
pub const OUT_SPAN: u8 = 7;
pub const NO_SYM: u16 = 0xffff;

/// The bit of a span handle located at an input token with the call site's
/// resolution, and the most input tokens a call takes, so that every token's
/// handle stays below the bit.
pub const CALL_SITE_RESOLUTION: u32 = 0x8000_0000;
pub const MAX_TOKENS: usize = (CALL_SITE_RESOLUTION - 2) as usize;

/// The bit of `Input::options` for a crate without the standard library.
pub const OPTION_NO_STD: u32 = 1;

pub const OK: i32 = 0;
pub const PANIC: i32 = 1;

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
// (src/abi/abi.cpp).
const _: () = assert!(OUT_SPAN == 7);
const _: () = assert!(core::mem::size_of::<InTok>() == 12);
const _: () = assert!(core::mem::size_of::<OutTok>() == 16);
const _: () = assert!(core::mem::size_of::<Input>() == 5 * core::mem::size_of::<*const u8>());
const _: () = assert!(OPTION_NO_STD == 1);
const _: () = assert!(core::mem::size_of::<Output>() == 6 * core::mem::size_of::<*const u8>());

extern "C" {
    pub fn quillmark_expand(input: *const Input, out: *mut Output) -> i32;
    pub fn quillmark_release(out: *mut Output);
}
