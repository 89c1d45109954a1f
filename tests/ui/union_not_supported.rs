#[derive(quillmark::Display)]
#[repr(C)]
union U {
    a: u32,
}

/// The error spans the whole union, from its first attribute kept after the derive.
#[derive(quillmark::Display)]
union Documented {
    a: u32,
}
