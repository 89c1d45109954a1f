// A blank doc line ends the text only under #[ignore_extra_doc_attributes].
/// first paragraph
///
/// second paragraph
#[derive(quillmark::Display)]
pub struct Error;

/// text
/// ***
#[derive(quillmark::Display)]
pub struct StarsLine;

/** * */
#[derive(quillmark::Display)]
pub struct EmptyBlock;

// Under the prefix flag the enum's text is read first, and fails first.
/// enum
///
/// text
#[derive(quillmark::Display)]
#[prefix_enum_doc_attributes]
pub enum EnumBreak {
    /// fine
    A,
}

// The flag counts on the item only: on a variant the blank line still fails.
#[derive(quillmark::Display)]
pub enum FlagOnVariant {
    /// text
    ///
    #[ignore_extra_doc_attributes]
    Variant,
}
