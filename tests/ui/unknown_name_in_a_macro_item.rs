// In an item that a macro makes from the caller's doc comments, a
// placeholder that names no field is reported at the caller's doc comment,
// as anywhere else: a name `_1` of a single field, and a named one.
macro_rules! error_type {
    ($(#[$m:meta])* $name:ident) => {
        $(#[$m])*
        #[derive(Debug, quillmark::Display)]
        pub struct $name(pub u32);
    };
    ($(#[$m:meta])* $name:ident { $field:ident }) => {
        $(#[$m])*
        #[derive(Debug, quillmark::Display)]
        pub struct $name { pub $field: u32 }
    };
}

error_type!(
    /// code {0} of {1}
    Code
);

error_type!(
    /// value {missing}
    Named { value }
);
