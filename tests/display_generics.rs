//! Generic types: parameters without a trait bound of their own get a
//! `Display` bound in the generated implementation, the others keep theirs.

use core::fmt::Debug;
mod common;
use common::assert_display;
use quillmark::Display;

// Implements `Debug` but not `Display`.
#[derive(Debug)]
struct OnlyDebug;

#[test]
fn unbounded_parameters() {
    /// read failed: {0}
    #[derive(Display)]
    struct Error<E>(E);

    /// {b} {a}
    #[derive(Display)]
    struct Two<B, A> {
        a: A,
        b: B,
    }

    /// {0}
    #[derive(Display)]
    struct WithDefault<T = String>(T);

    /// {0}
    #[derive(Display)]
    struct LifetimeOnly<'a, T: 'a>(&'a T);

    /// {0}
    #[derive(Display)]
    struct Where<T>(T)
    where
        T: 'static;

    /// {0} {1}
    #[derive(Display)]
    struct TrailingComma<T, U>(T, U)
    where
        T: Copy + core::fmt::Display,;

    /// {0:?} {1}
    #[derive(Display)]
    struct Consts<'a, T, const N: usize>(&'a [u8; N], T);

    #[derive(Display)]
    enum Either<L, R> {
        /// left {0}
        Left(L),
        /// right {value}
        Right { value: R },
    }

    assert_display("read failed: 3", Error(3));
    assert_display("x 1", Two { a: 1, b: "x" });
    assert_display("s", WithDefault::<String>("s".into()));
    assert_display("2", LifetimeOnly(&2));
    assert_display("w", Where("w"));
    assert_display("1 u", TrailingComma(1, "u"));
    assert_display("[1, 2] t", Consts(&[1, 2], 't'));
    assert_display("left 1", Either::<u8, u8>::Left(1));
    assert_display("right r", Either::<u8, &str>::Right { value: "r" });
}

// A parameter bounded by anything is left as written: none of these needs
// `T: Display`, so `OnlyDebug` is accepted.
#[test]
fn bounded_parameters() {
    /// {0:?}
    #[derive(Display)]
    struct Inline<T: Debug>(T);

    /// {0:?}
    #[derive(Display)]
    struct InWhere<T>(T)
    where
        T: Debug;

    /// {0:?}
    #[derive(Display)]
    struct Unsized<'a, T: ?Sized + Debug>(&'a T);

    /// {x:?} {y}
    #[derive(Display)]
    struct Mixed<T: Debug, U> {
        x: T,
        y: U,
    }

    #[derive(Display)]
    enum Dbg<T>
    where
        T: Debug,
    {
        /// dbg {0:?}
        V(T),
    }

    assert_display("OnlyDebug", Inline(OnlyDebug));
    assert_display("OnlyDebug", InWhere(OnlyDebug));
    assert_display("[1, 2]", Unsized::<[u8]>(&[1, 2]));
    assert_display("OnlyDebug 4", Mixed { x: OnlyDebug, y: 4 });
    assert_display("dbg OnlyDebug", Dbg::V(OnlyDebug));
}

// A trait bound under `for<'a>` counts as a bound.
#[test]
fn higher_ranked_bound() {
    /// called
    #[derive(Display)]
    struct Callback<F>(F)
    where
        for<'a> F: Fn(&'a u8);

    assert_display("called", Callback(|_: &u8| {}));
}
