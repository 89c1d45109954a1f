// A blank doc line ends the text only under #[ignore_extra_doc_attributes].
/// first paragraph
///
/// second paragraph
#[derive(quillmark::Display)]
pub struct Error;
