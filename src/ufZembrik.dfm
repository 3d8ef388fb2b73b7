object Form9: TForm9
  Left = 0
  Top = 0
  BorderStyle = bsSingle
  Caption = 'Ruvo教材'
  ClientHeight = 739
  ClientWidth = 1018
  Color = clWhite
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'Tahoma'
  Font.Style = []
  OldCreateOrder = False
  Position = poMainFormCenter
  PixelsPerInch = 96
  TextHeight = 13
  object txtTime: TLabel
    Left = 0
    Top = 89
    Width = 1018
    Height = 538
    Align = alClient
    Alignment = taCenter
    Caption = '1:00'
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clBlue
    Font.Height = -267
    Font.Name = 'Tahoma'
    Font.Style = []
    Layout = tlCenter
    ParentFont = False
  end
  object Panel1: TPanel
    Left = 0
    Top = 0
    Width = 1018
    Height = 89
    Align = alTop
    Alignment = taLeftJustify
    BevelOuter = bvNone
    Caption = ' 一分鐘倒數計時器'
    Color = 8454016
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clWindowText
    Font.Height = -32
    Font.Name = 'Tahoma'
    Font.Style = []
    ParentBackground = False
    ParentFont = False
    TabOrder = 0
    object Label1: TLabel
      Left = 853
      Top = 0
      Width = 165
      Height = 89
      Align = alRight
      Alignment = taRightJustify
      Caption = '　設計：Ruvo教材工作室'
      Color = 14548957
      Font.Charset = DEFAULT_CHARSET
      Font.Color = clWhite
      Font.Height = -15
      Font.Name = 'Tahoma'
      Font.Style = []
      ParentColor = False
      ParentFont = False
    end
    object Image1: TImage
      Left = 958
      Top = 24
      Width = 60
      Height = 65
      AutoSize = True
      // Picture.Data = TPngImage from res/Header.png
    end
  end
  object Panel3: TPanel
    Left = 0
    Top = 627
    Width = 1018
    Height = 112
    Align = alBottom
    Alignment = taLeftJustify
    BevelOuter = bvNone
    Color = 8454016
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clWindowText
    Font.Height = -32
    Font.Name = 'Tahoma'
    Font.Style = []
    ParentBackground = False
    ParentFont = False
    TabOrder = 1
    object Button1: TButton
      Left = 729
      Top = 0
      Width = 289
      Height = 112
      Align = alRight
      Caption = 'Close'
      TabOrder = 0
      OnClick = Button1Click
    end
    object Button2: TButton
      Left = 0
      Top = 0
      Width = 289
      Height = 112
      Align = alLeft
      Caption = 'Reset'
      TabOrder = 1
      OnClick = Button2Click
    end
    object Button3: TButton
      Left = 289
      Top = 0
      Width = 289
      Height = 112
      Align = alLeft
      Caption = 'Start'
      TabOrder = 2
      OnClick = Button3Click
    end
  end
  object tim1second: TTimer
    Enabled = False
    OnTimer = tim1secondTimer
  end
end
