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

// The union error starts at the visibility when no attribute is left.
#[derive(quillmark::Display)]
pub(crate) union Generic<T: Copy>
where
    T: Clone,
{
    a: T,
}
