// The union error starts at the visibility when no attribute is left.
#[derive(quillmark::Display)]
pub(crate) union Generic<T: Copy>
where
    T: Clone,
{
    a: T,
}
