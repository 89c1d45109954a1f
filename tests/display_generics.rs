//! Generic types: parameters without a trait bound of their own get a
//! `Display` bound in the generated implementation, the others keep theirs.

mod common;
use common::assert_display;
use core::fmt::Debug;
use core::marker::PhantomData;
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

#[test]
fn generics_left_usable() {
    // `?Sized` is a trait bound: no `Display` requirement is added.
    /// fixed
    #[derive(Display)]
    struct Unsized<'a, T: ?Sized>(&'a T);

    // `where T:` with nothing after it gets the bound.
    /// {0}
    #[derive(Display)]
    struct EmptyBounds<T>(T)
    where
        T:;

    /// {0}{1:?}
    #[derive(Display)]
    struct EmptyBeforeComma<T, U>(T, U)
    where
        T:,
        U: Copy + Debug;

    /// {0}
    #[derive(Display)]
    struct PlusEnd<'a, T>(&'a T)
    where
        T: 'a +;

    // Source tokens written without spaces stay joint to their neighbours.
    /// {1}
    #[derive(Display)]
    #[rustfmt::skip]
    struct Tight<'a,T:Into<u8>= u8,U=T>(&'a T,U)where U:'a+;

    /// tight const
    #[derive(Display)]
    struct TightConst<const N: usize= 3>;

    // Predicates on other types are not bounds of `T`.
    /// {0}
    #[derive(Display)]
    struct Projection<T: IntoIterator<Item = U>, U>(U, PhantomData<T>)
    where
        T::Item: Debug,
        Vec<U>: Debug;

    /// {0}
    #[derive(Display)]
    struct Twice<'a, 'b, T>(&'a &'b T)
    where
        T: 'a,
        T: 'b;

    // Defaults stay out of the implementation's parameters.
    /// {0:?} {1}
    #[derive(Display)]
    struct Defaults<T: Debug = u8, U = T, const N: usize = 2>(T, U);

    /// {0}
    #[derive(Display)]
    struct ParamAttrs<#[allow(unused)] 'a, #[allow(unused)] T>(T, PhantomData<&'a ()>);

    // A parameter may be called like the trait: the bound's path is absolute.
    /// {0}
    #[derive(Display)]
    struct NamedDisplay<Display>(Display);

    // A `Display` bound written by hand, in any form, counts like any other.
    /// {0}
    #[derive(Display)]
    struct OwnBound<T: core::fmt::Display>(T);

    #[derive(Display)]
    enum Generic<'a, T, E: Debug>
    where
        T: 'a,
    {
        /// {0}
        A(&'a T),
        /// {0:?}
        B(E),
        /// {n}
        C { n: T },
    }

    assert_display("fixed", Unsized::<[u8]>(&[1]));
    assert_display("x", EmptyBounds('x'));
    assert_display("x'y'", EmptyBeforeComma('x', 'y'));
    assert_display("c", Tight::<u8, char>(&1, 'c'));
    assert_display("tight const", TightConst::<3>);
    assert_display("y", PlusEnd(&'y'));
    assert_display("1", Projection::<Vec<u8>, u8>(1, PhantomData));
    assert_display("z", Twice(&&'z'));
    assert_display("1 1", Defaults::<u8, u8, 2>(1, 1));
    assert_display("p", ParamAttrs('p', PhantomData));
    assert_display("b", OwnBound('b'));
    assert_display("d", NamedDisplay('d'));
    assert_display("4", Generic::<'_, u8, ()>::A(&4));
    assert_display("()", Generic::<'_, u8, ()>::B(()));
    let c: Generic<'_, u8, ()> = Generic::C { n: 5 };
    assert_display("5", c);
}

